// What the editor shows in the world and how the pointer reaches it: the ray
// under the pointer, where it meets the ground, and the rings drawn on the
// ground (the brush under the pointer, the selected object).
#pragma once

#include <optional>

#include "math/math3d.h"
#include "render/render_types.h"

class GraphicsDevice;
class Terrain;

struct Ray {
  Vec3 origin;
  Vec3 direction;  // unit length
};

// The ray from the eye through pixel (x, y) of a width x height screen drawn
// with these view and projection matrices.
Ray ScreenRay(const Mat4& view, const Mat4& projection, float x, float y, int width, int height);

// The surface a ring or a pick follows: the ground, or for the water brush
// the water where it stands above the ground.
float SurfaceHeight(const Terrain& terrain, float x, float z, bool water);

// The first point within maxDistance where the ray meets that surface inside
// the map; none when it passes over it or misses the map.
std::optional<Vec3> PickSurface(const Terrain& terrain, const Ray& ray, float maxDistance,
                                bool water);

// A band of that colour around (x, z) lying on the surface at every step of
// its circle, drawn over everything (the depth test off): it shows where the
// brush reaches even behind a hill.
void DrawSurfaceRing(GraphicsDevice& device, const Terrain& terrain, float x, float z,
                     float radius, PackedColor colour, bool water);
