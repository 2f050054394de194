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
#include "ui/font_table.h"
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
  Slab* slab = new Slab;
  ASSERT_GE(world.Register(slab), 0);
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

  // Someone takes the slab: baked again, the ground under it is as open as
  // beside it.
  Entity* carrier = new Entity;
  ASSERT_GE(world.Register(carrier), 0);
  carrier->AddChild(slab);
  world.InvalidateLightmap();
  ASSERT_TRUE(world.RenderLightmap(device));
  device.Clear();
  world.Draw(device);
  ASSERT_TRUE(device.Backend().CaptureBackBuffer(frame));
  device.Present();
  EXPECT_NEAR(At({108, 35, 140}).g, At({132, 35, 140}).g, 6);
}

// A flat of grass, a slope up to a plateau of cliff: across the foot of the
// slope the two layers blend, with no step where one triangle ends.
TEST_F(WorldGlTest, GrassFadesIntoCliffAcrossTheSlope) {
  WriteSolid("..\\art\\grass.png", 0, 200, 0);
  WriteSolid("..\\art\\cliff.png", 200, 0, 200);
  dir.Write("art/weather.ini",
            "[graphics]\nweather_viewing_distance=2000\nweather_fog_start=1500\n"
            "weather_fog_end=1600\nweather_sun_color_r=255\nweather_sun_color_g=255\n"
            "weather_sun_color_b=255\nweather_ambient_r=255\nweather_ambient_g=255\n"
            "weather_ambient_b=255\n");
  MapSpec spec;
  spec.spacing = 8;
  spec.grass = "..\\art\\grass.png";
  spec.cliff = "..\\art\\cliff.png";
  spec.weather = "..\\art\\weather.ini";
  // Flat to column 12, then 10 units up per column (steep) to a plateau.
  WriteMap("..\\maps\\slope.ini", spec, 32, 32,
           [](int c, int) -> uint8_t { return uint8_t(8 + std::clamp(c - 12, 0, 8) * 4); },
           [](int, int) -> uint8_t { return 0; });
  ASSERT_TRUE(world.Load(&device, "..\\maps\\slope.ini", &meshes, nullptr, &timer, nullptr));
  EXPECT_GT(world.GetTerrain().Stats().blendTriangles, 0);

  // From high above the middle, looking straight down.
  Placement eye;
  eye.position = {128, 400, 128};
  world.GetCamera().LookAt(eye);
  world.GetCamera().mode = Camera::kFirstPerson;
  world.GetCamera().pitch = 1.5707f;
  // The alpha test as the trees' leaves leave it.
  RenderBackend& b = device.Backend();
  b.SetRenderState(RenderState::AlphaTestEnable, 1);
  b.SetRenderState(RenderState::AlphaFunc, uint32_t(CompareFunc::GreaterEqual));
  b.SetRenderState(RenderState::AlphaRef, 128);
  device.Clear();
  world.Draw(device);
  ASSERT_TRUE(device.Backend().CaptureBackBuffer(frame));
  device.Present();

  // How much of the cliff's colour a point shows: 0 grass, 1 cliff.
  auto cliff = [&](float x) {
    Rgb c = At({x, world.GetTerrain().HeightAt(x, 100), 100});
    return float(c.r) / float(std::max(1, c.r + c.g));
  };
  EXPECT_LT(cliff(40), 0.05f);
  EXPECT_GT(cliff(130), 0.95f);
  // Along the foot of the slope the cover rises a little at a time.
  float before = cliff(80);
  float most = 0;
  for (float x = 80; x <= 112; x += 1) {
    float now = cliff(x);
    EXPECT_GE(now + 0.02f, before) << x;
    most = std::max(most, now - before);
    before = now;
  }
  EXPECT_LT(most, 0.35f) << "a step from grass to cliff";
}

// Where the northern face meets the top one, the northern face shows its own
// top row, not a blend with its bottom row.
TEST_F(WorldGlTest, SkyFacesMeetWithoutALine) {
  ASSERT_TRUE(WriteImage("..\\art\\north.png", MakeImage(8, 8, [](int, int y) {
                           return y < 4 ? 0xFF00FFFFu : 0xFFFF0000u;  // cyan over red
                         })));
  WriteSolid("..\\art\\top.png", 0, 255, 255);
  dir.Write("art/weather.ini",
            "[graphics]\nweather_viewing_distance=2000\nweather_fog_start=1500\n"
            "weather_fog_end=1600\nsky_north=..\\art\\north.png\ntop_sky=..\\art\\top.png\n");
  MapSpec spec;
  spec.weather = "..\\art\\weather.ini";
  WriteMap("..\\maps\\sky.ini", spec, 16, 16, [](int, int) -> uint8_t { return 0; },
           [](int, int) -> uint8_t { return 0; });
  ASSERT_TRUE(world.Load(&device, "..\\maps\\sky.ini", &meshes, nullptr, &timer, nullptr));
  // Looking north, 45 degrees up: the edge runs across the middle.
  Placement eye;
  eye.position = {32, 20, 32};
  world.GetCamera().LookAt(eye);
  world.GetCamera().mode = Camera::kFirstPerson;
  world.GetCamera().pitch = -0.7853982f;
  device.Clear();
  world.Draw(device);
  ASSERT_TRUE(device.Backend().CaptureBackBuffer(frame));
  device.Present();
  for (int below : {1, 2, 4, 8}) {
    Rgb c = Pixel(kWidth / 2, kHeight / 2 + below);
    EXPECT_LT(c.r, 30) << below << " pixels below the edge";
    EXPECT_GT(c.b, 220) << below;
  }
}

// In a cut scene as in play the ground's textures are filtered: between two
// texels of a magnified checker the colour is their mean, not either.
TEST_F(WorldGlTest, TheGroundIsFilteredInACutScene) {
  ASSERT_TRUE(WriteImage("..\\art\\checker.png", MakeImage(2, 2, [](int x, int y) {
                           return (x + y) % 2 ? 0xFF000000u : 0xFFFFFFFFu;
                         })));
  WriteSolid("..\\art\\ui\\black.bmp", 0, 0, 0);
  dir.Write("art/weather.ini",
            "[graphics]\nweather_viewing_distance=2000\nweather_fog_start=1500\n"
            "weather_fog_end=1600\nweather_sun_color_r=255\nweather_sun_color_g=255\n"
            "weather_sun_color_b=255\n");
  MapSpec spec;
  spec.spacing = 8;
  spec.grass = "..\\art\\checker.png";
  spec.weather = "..\\art\\weather.ini";
  WriteMap("..\\maps\\flat.ini", spec, 32, 32, [](int, int) -> uint8_t { return 8; },
           [](int, int) -> uint8_t { return 0; });
  ASSERT_TRUE(world.Load(&device, "..\\maps\\flat.ini", &meshes, nullptr, &timer, nullptr));
  Placement eye;
  eye.position = {40, 120, 24};
  world.GetCamera().LookAt(eye);
  world.GetCamera().mode = Camera::kFirstPerson;
  world.GetCamera().pitch = 1.5707f;
  // The scene's captions come first: the first of them makes their font.
  FontTable fonts;
  fonts.SetDevice(&device);
  device.SetTextPrinter(&fonts);
  world.SetMovieMode(true);
  world.SetMovieText("The river cuts its way through the sandstone.");
  for (int frame = 0; frame < 2; ++frame) {
    device.Clear();
    world.Draw(device);
    world.DrawOverlay(device);
  }
  device.SetTextPrinter(nullptr);
  ASSERT_TRUE(device.Backend().CaptureBackBuffer(frame));
  device.Present();
  // The checker's texels are 32 units wide: centres at x = 16 and 48 (z = 16).
  Rgb light = At({16, 20, 16}), dark = At({48, 20, 16}), between = At({34, 20, 16});
  EXPECT_GT(light.g, 180);
  EXPECT_LT(dark.g, 60);
  EXPECT_GT(between.g, dark.g + 40) << "point-sampled";
  EXPECT_LT(between.g + 40, light.g) << "point-sampled";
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
