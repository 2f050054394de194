#include "editor/editor_view.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "render/graphics_device.h"
#include "world/terrain.h"

namespace {

constexpr int kRingSteps = 96;
// The band lies this far above the surface, so that it is not lost in it
// where the depth test is on again (a later pass), and is this wide.
constexpr float kRingLift = 0.5f;
constexpr float kRingWidthShare = 0.06f;
constexpr float kMinRingWidth = 1.0f;
constexpr int kBisections = 24;

struct RingVertex {
  Vec3 position;
  PackedColor colour;
};
constexpr uint32_t kRingFvf = kFvfXyz | kFvfDiffuse;

bool InsideMap(const Terrain& terrain, Vec3 p) {
  const float w = float(terrain.MapWidth() * terrain.Spacing());
  const float h = float(terrain.MapHeight() * terrain.Spacing());
  return p.x >= 0 && p.z >= 0 && p.x < w && p.z < h;
}

}  // namespace

Ray ScreenRay(const Mat4& view, const Mat4& projection, float x, float y, int width, int height) {
  // From the projection's two scales alone: its depth range plays no part in
  // where a pixel looks (and is degenerate before a weather sets the far plane).
  const float nx = 2 * (x + 0.5f) / float(std::max(width, 1)) - 1;
  const float ny = 1 - 2 * (y + 0.5f) / float(std::max(height, 1));
  const float sx = projection.m[0][0] != 0 ? projection.m[0][0] : 1;
  const float sy = projection.m[1][1] != 0 ? projection.m[1][1] : 1;
  Mat4 eye;
  Inverse(view, eye);
  return {{eye.m[3][0], eye.m[3][1], eye.m[3][2]}, Normalize(TransformNormal({nx / sx, ny / sy, 1}, eye))};
}

float SurfaceHeight(const Terrain& terrain, float x, float z, bool water) {
  const float ground = terrain.GroundHeight(x, z, false, nullptr, nullptr, nullptr);
  if (!water) return ground;
  return std::max(ground, terrain.GroundHeight(x, z, true, nullptr, nullptr, nullptr));
}

std::optional<Vec3> PickSurface(const Terrain& terrain, const Ray& ray, float maxDistance,
                                bool water) {
  if (!terrain.IsLoaded() || terrain.Spacing() <= 0) return std::nullopt;
  // Half a cell at a time finds every ridge a ray can cross; the surface is
  // flat within a triangle, so halving the last step closes in on it.
  const float step = 0.5f * float(terrain.Spacing());
  auto below = [&](float t) {
    const Vec3 p = ray.origin + t * ray.direction;
    return InsideMap(terrain, p) && p.y <= SurfaceHeight(terrain, p.x, p.z, water);
  };
  float before = 0;
  for (float t = step; t <= maxDistance; before = t, t += step) {
    if (!below(t)) continue;
    float low = before, high = t;
    for (int i = 0; i < kBisections; ++i) {
      const float mid = 0.5f * (low + high);
      (below(mid) ? high : low) = mid;
    }
    Vec3 p = ray.origin + high * ray.direction;
    p.y = SurfaceHeight(terrain, p.x, p.z, water);
    return p;
  }
  return std::nullopt;
}

void DrawSurfaceRing(GraphicsDevice& device, const Terrain& terrain, float x, float z,
                     float radius, PackedColor colour, bool water) {
  if (!terrain.IsLoaded() || radius <= 0) return;
  const float width = std::max(kRingWidthShare * radius, kMinRingWidth);
  std::array<RingVertex, 2 * (kRingSteps + 1)> band;
  for (int i = 0; i <= kRingSteps; ++i) {
    const float a = kTwoPi * float(i) / kRingSteps;
    const float s = std::sin(a), c = std::cos(a);
    for (int side = 0; side < 2; ++side) {
      const float r = side == 0 ? radius + 0.5f * width : std::max(radius - 0.5f * width, 0.0f);
      const float px = x + r * s, pz = z + r * c;
      band[size_t(2 * i + side)] = {{px, SurfaceHeight(terrain, px, pz, water) + kRingLift, pz},
                                    colour};
    }
  }
  RenderBackend& b = device.Backend();
  device.SetWorldTransform(Mat4{});
  device.SetTextureByIndex(-1, 0);
  b.SetRenderState(RenderState::Lighting, 0);
  b.SetRenderState(RenderState::FogEnable, 0);
  b.SetRenderState(RenderState::ZEnable, 0);
  b.SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
  b.SetRenderState(RenderState::AlphaBlendEnable, 1);
  b.SetRenderState(RenderState::SrcBlend, uint32_t(BlendFactor::SrcAlpha));
  b.SetRenderState(RenderState::DestBlend, uint32_t(BlendFactor::InvSrcAlpha));
  b.SetFvf(kRingFvf);
  b.DrawPrimitiveUp(PrimitiveType::TriangleStrip, 2 * kRingSteps, band.data(), sizeof(RingVertex));
  device.AddPolygons(2 * kRingSteps);
  b.SetRenderState(RenderState::ZEnable, 1);
  b.SetRenderState(RenderState::CullMode, uint32_t(CullMode::CounterClockwise));
  b.SetRenderState(RenderState::Lighting, 1);
}
