#include "entities/bounds.h"

Mat4 PlacementMatrix(const Placement& placement) {
  Mat4 rotation = RotationQuat(QuatFromYawPitchRoll(placement.yaw, placement.pitch, placement.roll));
  return rotation * Translation(placement.position.x, placement.position.y, placement.position.z);
}
