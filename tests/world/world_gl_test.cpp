// One frame of a small map on OpenGL (llvmpipe): sky, grass and cliff layers,
// a baked shadow, translucent water, fog at the far end and additive sprites.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <string_view>

#include "entities/mesh_manager.h"
#include "input/clock.h"
#include "render/graphics_device.h"
#include "files/image_write.h"
#include "support/image_fixtures.h"
#include "support/map_writer.h"
#include "support/temp_dir.h"
#include "world/world.h"
#include "world_fixture.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

// Mesa unloads its driver at exit with a few blocks still allocated; keeping
// it mapped lets the leak checker see them as reachable.
void PinGlDrivers() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("_dri.so") != std::string_view::npos)
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

void WriteSolid(const char* path, int r, int g, int b) {
  const uint32_t colour = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
  ASSERT_TRUE(WriteImage(path, MakeImage(8, 8, [colour](int, int) { return colour; })));
}

// A flat dark slab that only the lightmap pass draws: its shadow.
class Slab : public Entity {
 public:
  bool IsVisible(GraphicsDevice&, const FrameTimer&, bool) override { return false; }
  void Draw(GraphicsDevice& device, MeshManager&, Camera*, const FrameTimer&) override {
    struct V {
      Vec3 p, n;
    };
    const V quad[4] = {{{96, 36, 160}, {0, 1, 0}},
                       {{120, 36, 160}, {0, 1, 0}},
                       {{96, 36, 120}, {0, 1, 0}},
                       {{120, 36, 120}, {0, 1, 0}}};
    device.SetWorldTransform(Mat4{});
    device.Backend().SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
    device.Backend().SetFvf(kFvfXyz | kFvfNormal);
    device.Backend().DrawPrimitiveUp(PrimitiveType::TriangleStrip, 2, quad, sizeof(V));
  }
};

class WorldGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device.SelectRenderer(RendererKind::OpenGl);
    DisplayMode mode{kWidth, kHeight, 32, 60, 0, 0};
    ASSERT_EQ(device.Create(nullptr, mode, 1000), 0) << device.ErrorText();
    PinGlDrivers();
    CopyShippedWaterShader(dir);
  }

  Rgb At(Vec3 p) {
    RenderBackend& b = device.Backend();
    Mat4 vp = b.GetTransform(TransformType::View) * b.GetTransform(TransformType::Projection);
    Vec3 s = TransformCoord(p, vp);
    int x = int((s.x + 1) * 0.5f * kWidth), y = int((1 - s.y) * 0.5f * kHeight);
    return Pixel(x, y);
  }
  Rgb Pixel(int x, int y) {
    EXPECT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << x << "," << y;
    x = std::clamp(x, 0, kWidth - 1), y = std::clamp(y, 0, kHeight - 1);
    return RgbAt(frame, x, y);
  }

  TempGameDir dir;
  GraphicsDevice device;
  MeshManager meshes{device};
  FrameTimer timer;
  World world;
  Image frame;
};

TEST_F(WorldGlTest, OneFrameOfAWetValleyInFog) {
  WriteSolid("..\\art\\grass.png", 0, 200, 0);
  WriteSolid("..\\art\\cliff.png", 200, 0, 200);
  WriteSolid("..\\art\\water.png", 0, 0, 255);
  WriteSolid("..\\art\\half.png", 128, 128, 128);
  WriteSolid("..\\art\\white.png", 255, 255, 255);
  WriteSolid("..\\art\\north.png", 0, 255, 255);
  WriteSolid("..\\art\\top.png", 0, 255, 255);
  dir.Write("art/weather.ini",
            "[graphics]\nweather_viewing_distance=2000\nweather_fog_start=220\n"
            "weather_fog_end=260\nweather_fog_color_r=255\nweather_fog_color_g=128\n"
            "weather_sun_color_r=255\nweather_sun_color_g=255\nweather_sun_color_b=255\n"
            "sky_north=..\\art\\north.png\ntop_sky=..\\art\\top.png\n");
  dir.Write("art/sparks.ini",
            "[graphics]\nparticles=4\nparticle_life=100000\nparticle_size=3\n"
            "texture=..\\art\\white.png\ncolor_red=255\n");
  MapSpec spec;
  spec.spacing = 8;
  spec.quadDepth = 2;
  spec.grass = "..\\art\\grass.png";
  spec.cliff = "..\\art\\cliff.png";
  spec.water = "..\\art\\water.png";
  spec.waterAlpha = "..\\art\\half.png";
  spec.weather = "..\\art\\weather.ini";
  // Columns 0-9 sunken under water at 25, 10-18 a dry flat at 35, a cliff up
  // to a plateau at 65 (below the lightmap's eye).
  WriteMap("..\\maps\\valley.ini", spec, 32, 32,
           [](int c, int) -> uint8_t {
             return c < 10 ? 0 : c < 19 ? 14 : uint8_t(std::min(26, 14 + (c - 18) * 4));
           },
           [](int, int) -> uint8_t { return 10; });
  ASSERT_TRUE(world.Load(&device, "..\\maps\\valley.ini", &meshes, nullptr, &timer, nullptr));

  // Bake the slab's shadow into a new lightmap.
  ASSERT_GE(world.Register(new Slab), 0);
  world.InvalidateLightmap();
  ASSERT_TRUE(world.RenderLightmap(device));

  Placement eye;
  eye.position = {110, 130, -40};
  world.GetCamera().LookAt(eye);
  world.GetCamera().mode = Camera::kFirstPerson;
  world.GetCamera().pitch = 0.3f;
  ParticleSystem sparks;
  ASSERT_TRUE(sparks.Load(&device, "..\\art\\sparks.ini", &world));
  // In front of the eye, up where the sky shows behind, above its fog.
  sparks.emitter = {60, 147, 40};
  sparks.Emit(1, false);
  ASSERT_EQ(sparks.liveCount, 1);
  world.RegisterParticles(&sparks, nullptr);

  device.Clear();
  world.Draw(device);
  ASSERT_TRUE(device.Backend().CaptureBackBuffer(frame));
  device.Present();

  Rgb grass = At({112, 35, 60});
  EXPECT_GT(grass.g, 150);
  EXPECT_LT(grass.r + grass.b, 60) << grass.r << " " << grass.b;
  Rgb cliff = At({160, 55, 60});
  EXPECT_GT(cliff.r, cliff.g + 40);
  EXPECT_GT(cliff.b, cliff.g + 40);
  Rgb water = At({40, 25, 60});
  EXPECT_GT(water.b, 150);
  EXPECT_GT(water.r, 30) << "the cliff layer shows through";
  EXPECT_LT(water.g, 40);
  Rgb shadow = At({108, 35, 140});
  Rgb open = At({132, 35, 140});
  EXPECT_LT(shadow.g + 15, open.g) << shadow.g << " vs " << open.g;
  Rgb far = At({112, 35, 236});
  EXPECT_NEAR(far.r, 255, 20);
  EXPECT_NEAR(far.g, 128, 20);
  EXPECT_NEAR(far.b, 0, 20);
  Rgb sky = Pixel(kWidth / 4, 3);
  EXPECT_LT(sky.r, 30);
  EXPECT_GT(sky.g, 220);
  EXPECT_GT(sky.b, 220);
  // Below the horizon, past the map's far edge, the sky is the fog's colour.
  Rgb horizon = At({112, 100, 600});
  EXPECT_NEAR(horizon.r, 255, 8);
  EXPECT_NEAR(horizon.g, 128, 8);
  EXPECT_NEAR(horizon.b, 0, 8);
  // Cyan sky plus a red additive sprite: white.
  Rgb spark = At(sparks.particles[0].position);
  EXPECT_GT(spark.r, 220);
  EXPECT_GT(spark.g, 220);
  EXPECT_GT(spark.b, 220);
}

// A black sprite over grey: one that adds light leaves the grey, one that
// covers (dust, smoke) blacks it out.
TEST_F(WorldGlTest, SpritesAddLightOrCoverWhatIsBehind) {
  WriteSolid("..\\art\\white.png", 255, 255, 255);
  struct Case {
    const char* keys;
    int grey;
  } cases[] = {{"", 128}, {"particle_alphablend=1\n", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    dir.Write("art/puff.ini", std::string("[graphics]\nparticles=4\nparticle_life=100000\n"
                                          "particle_size=3\ntexture=..\\art\\white.png\n") +
                                  c.keys);
    ParticleSystem puff;
    ASSERT_TRUE(puff.Load(&device, "..\\art\\puff.ini", nullptr));
    puff.emitter = {0, 0, 20};
    puff.Emit(1, false);
    ASSERT_EQ(puff.liveCount, 1);
    device.SetViewTransform(Mat4{}, true);
    device.SetClearColor(128, 128, 128);
    device.Clear();
    device.Backend().SetRenderState(RenderState::FogEnable, 0);
    Camera camera;
    puff.Draw(device, camera);
    ASSERT_TRUE(device.Backend().CaptureBackBuffer(frame));
    device.Present();
    Rgb centre = At(puff.particles[0].position);
    EXPECT_NEAR(centre.g, c.grey, 6);
    EXPECT_NEAR(Pixel(5, 5).g, 128, 6) << "only the sprite changes";
  }
}

TEST_F(WorldGlTest, LetterboxBars) {
  WriteSolid("..\\art\\ui\\black.bmp", 0, 0, 0);
  device.SetClearColor(255, 255, 255);
  device.Clear();
  world.SetMovieMode(true);
  world.DrawOverlay(device);
  ASSERT_TRUE(device.Backend().CaptureBackBuffer(frame));
  device.Present();
  // 240 / 8 = 30 pixels at the top and at the bottom.
  for (int y : {0, 29, 210, 239}) EXPECT_LT(Pixel(160, y).g, 10) << y;
  for (int y : {30, 120, 209}) EXPECT_GT(Pixel(160, y).g, 245) << y;
}

}  // namespace
