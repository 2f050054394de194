// Bounds, placements and hit records shared by meshes, models and entities.
#pragma once

#include "math/math3d.h"

// Axis-aligned box: min x, y, z and max x, y, z.
struct BoundingBox {
  Vec3 min;
  Vec3 max;
};

struct BoundingSphere {
  Vec3 centre;
  float radius = 0;
};

// Where an entity stands: position, then yaw, pitch and roll in radians. Yaw is
// the heading about the vertical axis; yaw 0 faces +z.
struct Placement {
  Vec3 position;
  float yaw = 0, pitch = 0, roll = 0;
  bool operator==(const Placement&) const = default;
};

// The world matrix of a placement: rotation from yaw, pitch and roll, then the
// translation (R x T).
Mat4 PlacementMatrix(const Placement& placement);

// A world matrix with its inverse: segment tests go into model space and
// their hits come back out. Identity by default.
struct ModelTransform {
  ModelTransform() = default;
  // Inverts world (a matrix without an inverse tests nothing).
  ModelTransform(const Mat4& world);  // NOLINT(google-explicit-constructor)
  Mat4 world;
  Mat4 toModel;
  bool invertible = true;
};

// The transform of an entity's placement, made again only when the placement
// changes: bullets and rain ask every object many times a frame, and most
// objects never move.
class PlacementTransform {
 public:
  const ModelTransform& Of(const Placement& placement);

 private:
  Placement cached;
  bool valid = false;
  ModelTransform transform;
};

struct Segment {
  Vec3 start;
  Vec3 end;
};

// Filled by segment tests.
struct HitRecord {
  Vec3 point;           // world space
  Vec3 normal;          // unit length, world space
  float distance = 0;   // from the segment start, in model-space units
  Vec3 segment;         // end minus start, model space
  bool figure = false;  // what was struck is a figure (and took the damage)
};
