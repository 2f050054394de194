/*
 * Turns placements into world matrices with their inverses, caching the last pair built.
 */
#include "entities/bounds.h"

Mat4 PlacementMatrix(const Placement& placement) {
  Mat4 rotation = RotationQuat(QuatFromYawPitchRoll(placement.yaw, placement.pitch, placement.roll));
  return rotation * Translation(placement.position.x, placement.position.y, placement.position.z);
}

ModelTransform::ModelTransform(const Mat4& m) : world(m) { invertible = Inverse(m, toModel); }

const ModelTransform& PlacementTransform::Of(const Placement& placement) {
  // valid forces a build on the first call, when cached holds no real placement yet.
  if (!valid || !(placement == cached)) {
    transform = ModelTransform(PlacementMatrix(placement));
    cached = placement;
    valid = true;
  }
  return transform;
}
