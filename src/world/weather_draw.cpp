// The weather on the device: fog, clear colour, the sun, the keyframe shader's
// lighting constants, and the sky box.
#include "entities/camera.h"
#include "render/graphics_device.h"
#include "files/ini_file.h"
#include "world/weather.h"
#include "world/world.h"

namespace {

struct SkyVertex {
  Vec3 position;
  Vec3 normal;
  float u0, v0;
  float u1 = 0, v1 = 0;
};
static_assert(sizeof(SkyVertex) == 40);

constexpr uint32_t kSkyFvf = kFvfXyz | kFvfNormal | kFvfTex2;
constexpr const char* kSkyKeys[Weather::kFaceCount] = {"top_sky",   "bot_sky",  "sky_north",
                                                       "sky_south", "sky_east", "sky_west"};

// Four strip vertices per face; the bottom face has none.
struct SkyFace {
  Weather::Face face;
  Vec3 corners[4];
};
constexpr SkyFace kFaces[] = {
    {Weather::kTopSky, {{-50, 50, 50}, {-50, 50, -50}, {50, 50, 50}, {50, 50, -50}}},
    {Weather::kSkyNorth, {{-50, 50, 50}, {-50, -50, 50}, {50, 50, 50}, {50, -50, 50}}},
    {Weather::kSkyEast, {{50, 50, 50}, {50, -50, 50}, {50, 50, -50}, {50, -50, -50}}},
    {Weather::kSkySouth, {{50, 50, -50}, {50, -50, -50}, {-50, 50, -50}, {-50, -50, -50}}},
    {Weather::kSkyWest, {{-50, 50, -50}, {-50, -50, -50}, {-50, 50, 50}, {-50, -50, 50}}},
};

Vec3 SunDirection() { return Normalize({0, -10, -1}); }

}  // namespace

void Weather::LoadSky(std::string_view path) {
  // The faces of the previous weather are no longer used from here on.
  for (int i = 0; i < kFaceCount; ++i) {
    skyTextures[i] = -1;
    if (!device) continue;
    std::string file = IniFile::ReadString(path, "graphics", kSkyKeys[i]);
    if (IniFile::Found(file)) skyTextures[i] = device->Textures().FindOrLoad(file);
  }
}

void Weather::SendToDevice(GraphicsDevice& dev, bool lightmapPass) {
  RenderBackend& b = dev.Backend();
  if (!lightmapPass) {
    b.SetRenderState(RenderState::FogEnable, 1);
    b.SetRenderState(RenderState::FogColor,
                     MakeArgb(255, uint32_t(current.fog.x), uint32_t(current.fog.y),
                              uint32_t(current.fog.z)));
    b.SetRenderState(RenderState::FogVertexMode, uint32_t(FogMode::Linear));
    b.SetRenderStateFloat(RenderState::FogStart, current.fogStart);
    b.SetRenderStateFloat(RenderState::FogEnd, current.fogEnd);
    // A weather without a viewing distance keeps the far plane it found.
    if (current.viewDistance > 0) dev.SetFarPlane(current.viewDistance);
  }
  dev.SetClearColor(int(current.background.x) & 0xFF, int(current.background.y) & 0xFF,
                    int(current.background.z) & 0xFF);
  Light sun;
  sun.type = LightType::Directional;
  sun.diffuse = {current.sun.x / 255, current.sun.y / 255, current.sun.z / 255, 0};
  sun.direction = SunDirection();
  sun.range = 1000;
  b.SetLight(0, sun);
  b.LightEnable(0, true);
  b.SetRenderState(RenderState::Lighting, 1);
  Vec3 d = SunDirection();
  float constants[4][4] = {{d.x, d.y, d.z, 1},
                           {current.sun.x / 255, current.sun.y / 255, current.sun.z / 255, 1},
                           {1, 1, 1, 1},
                           {0, 0.5f, 1, 1}};
  b.SetVertexShaderConstant(4, constants[0], 1);
  b.SetVertexShaderConstant(10, constants[1], 3);
}

void Weather::Draw(GraphicsDevice& dev, const Camera& camera) {
  RenderBackend& b = dev.Backend();
  b.SetRenderState(RenderState::ZEnable, 0);
  b.SetRenderState(RenderState::Lighting, 0);
  b.SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
  b.SetFvf(kSkyFvf);
  // The box turns with the eye but never moves: it surrounds it at any distance.
  Mat4 view;
  Inverse(RotationYawPitchRoll(camera.yaw, camera.pitch, camera.roll), view);
  dev.SetViewTransform(view, false);
  static constexpr float kUv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (const SkyFace& face : kFaces) {
    int texture = skyTextures[face.face];
    if (texture < 0) continue;
    SkyVertex strip[4];
    for (int i = 0; i < 4; ++i) strip[i] = {face.corners[i], {}, kUv[i][0], kUv[i][1]};
    dev.SetTextureByIndex(texture, 0);
    b.DrawPrimitiveUp(PrimitiveType::TriangleStrip, 2, strip, sizeof(SkyVertex));
    dev.AddPolygons(2);
  }
  b.SetRenderState(RenderState::Lighting, 1);
  b.SetRenderState(RenderState::ZEnable, 1);
  if (base.particles) world->RegisterParticles(base.particles.get(), nullptr);
}
