// The weather on the device: fog, clear colour, the sun, the keyframe shader's
// lighting constants, and the sky box.
#include <algorithm>
#include <iterator>

#include "entities/camera.h"
#include "render/graphics_device.h"
#include "files/ini_file.h"
#include "world/weather.h"
#include "world/world.h"

namespace {

struct SkyVertex {
  Vec3 position;
  PackedColor colour;  // the fog's colour; its alpha is how much of the sky shows
  float u0, v0;
  float u1 = 0, v1 = 0;
};
static_assert(sizeof(SkyVertex) == 32);

constexpr uint32_t kSkyFvf = kFvfXyz | kFvfDiffuse | kFvfTex2;

// The sky fades into the fog towards the horizon: the fog's colour alone at
// and below it, the sky alone from this height of the box's side (about 8
// degrees up) on. Ground and trees wholly in the fog are not drawn, and what
// stood against the horizon is the fog's colour either way.
constexpr float kSkyClearAbove = 7.0f;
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

// The states the sky box is drawn with (sky), or the same states set to the
// values they have (recording the scene's).
void SetSkyStates(RenderBackend& b, bool sky) {
  auto render = [&](RenderState s, uint32_t value) {
    b.SetRenderState(s, sky ? value : b.GetRenderState(s));
  };
  render(RenderState::ZEnable, 1);
  render(RenderState::ZWriteEnable, 0);
  render(RenderState::Lighting, 0);
  render(RenderState::CullMode, uint32_t(CullMode::None));
  render(RenderState::AlphaTestEnable, 0);
  render(RenderState::AlphaBlendEnable, 0);
  auto stage = [&](int st, StageState s, TextureOp op) {
    b.SetTextureStageState(st, s, sky ? uint32_t(op) : b.GetTextureStageState(st, s));
  };
  stage(0, StageState::ColorOp, TextureOp::BlendDiffuseAlpha);
  stage(0, StageState::AlphaOp, TextureOp::SelectArg1);
  stage(1, StageState::ColorOp, TextureOp::Disable);
  stage(1, StageState::AlphaOp, TextureOp::Disable);
  auto arg = [&](StageState s) {
    b.SetTextureStageState(0, s, sky ? uint32_t(TextureArg::Texture) : b.GetTextureStageState(0, s));
  };
  arg(StageState::ColorArg1);
  arg(StageState::AlphaArg1);
  // The fog's colour shows where the vertex alpha lets the texture go.
  b.SetTextureStageState(
      0, StageState::ColorArg2,
      sky ? uint32_t(TextureArg::Diffuse) : b.GetTextureStageState(0, StageState::ColorArg2));
  // Each face ends at its own last texels: wrapping would filter the far
  // edge's texels into this one and draw a line along every seam of the box.
  auto address = [&](StageState s) {
    b.SetTextureStageState(0, s,
                           sky ? uint32_t(TextureAddress::Clamp) : b.GetTextureStageState(0, s));
  };
  address(StageState::AddressU);
  address(StageState::AddressV);
  b.SetTexture(0, sky ? nullptr : b.GetTexture(0));
  b.SetTexture(1, sky ? nullptr : b.GetTexture(1));
  GpuVertexShader* shader = b.GetVertexShader();
  b.SetFvf(sky ? kSkyFvf : b.GetFvf());
  b.SetVertexShader(sky ? nullptr : shader);
  b.SetTransform(TransformType::World, sky ? Mat4{} : b.GetTransform(TransformType::World));
}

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
    // A weather without a viewing distance keeps the far plane it found; a
    // device that has none yet (a level without weather) sees as far as the
    // game does by default.
    if (current.viewDistance > 0)
      dev.SetFarPlane(current.viewDistance);
    else if (dev.FarPlane() <= 0)
      dev.SetFarPlane(kDefaultViewDistance);
    // Without a fog range nothing is fogged: the fog begins past the far plane.
    const bool fogged = current.fogEnd > current.fogStart;
    const float far = static_cast<float>(dev.FarPlane());
    b.SetRenderStateFloat(RenderState::FogStart, fogged ? current.fogStart : far);
    b.SetRenderStateFloat(RenderState::FogEnd, fogged ? current.fogEnd : 2 * far);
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

// Drawn after the opaque scene: the box lies on the far plane and the depth
// test leaves it only the pixels nothing else covered.
void Weather::Draw(GraphicsDevice& dev, const Camera& camera) {
  RenderBackend& b = dev.Backend();
  if (!skyStatesRecorded) {
    b.BeginStateBlock();
    SetSkyStates(b, false);
    sceneStates = b.EndStateBlock();
    b.BeginStateBlock();
    SetSkyStates(b, true);
    skyStates = b.EndStateBlock();
    skyStatesRecorded = true;
  } else {
    b.CaptureStateBlock(sceneStates);
    b.ApplyStateBlock(skyStates);
  }
  // The box turns with the eye but never moves: it surrounds it at any distance.
  Mat4 view;
  Inverse(RotationYawPitchRoll(camera.yaw, camera.pitch, camera.roll), view);
  dev.SetViewTransform(view, false);
  // Depth = w / w: every point of the box at the far plane, exactly 1.
  const Mat4 projection = b.GetTransform(TransformType::Projection);
  Mat4 atFar = projection;
  for (auto& row : atFar.m) row[2] = row[3];
  b.SetTransform(TransformType::Projection, atFar);
  const uint32_t fogR = uint32_t(current.fog.x) & 0xFF, fogG = uint32_t(current.fog.y) & 0xFF,
                 fogB = uint32_t(current.fog.z) & 0xFF;
  // A side runs from the top (v 0, y 50) down to the bottom (v 1, y -50) in
  // rows at the heights where the fade begins and ends.
  static constexpr float kRows[] = {50, kSkyClearAbove, 0, -50};
  for (const SkyFace& face : kFaces) {
    int texture = skyTextures[face.face];
    if (texture < 0) continue;
    SkyVertex strip[2 * std::size(kRows)];
    int n = 0;
    if (face.face == kTopSky) {
      static constexpr float kUv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
      for (int i = 0; i < 4; ++i)
        strip[n++] = {face.corners[i], MakeArgb(255, fogR, fogG, fogB), kUv[i][0], kUv[i][1]};
    } else {
      for (float y : kRows) {
        const float v = (50 - y) / 100;
        const float clear = std::clamp(y / kSkyClearAbove, 0.0f, 1.0f);
        const PackedColor c = MakeArgb(uint32_t(clear * 255 + 0.5f), fogR, fogG, fogB);
        strip[n++] = {face.corners[0] + v * (face.corners[1] - face.corners[0]), c, 0, v};
        strip[n++] = {face.corners[2] + v * (face.corners[3] - face.corners[2]), c, 1, v};
      }
    }
    dev.SetTextureByIndex(texture, 0);
    b.DrawPrimitiveUp(PrimitiveType::TriangleStrip, n - 2, strip, sizeof(SkyVertex));
    dev.AddPolygons(n - 2);
  }
  b.SetTransform(TransformType::Projection, projection);
  b.ApplyStateBlock(sceneStates);
  if (base.particles) world->RegisterParticles(base.particles.get(), nullptr);
}
