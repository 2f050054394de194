#include "entities/camera.h"

Mat4 Camera::ViewMatrix(float d) {
  Vec3 p = TargetPosition();
  if (mode == kFirstPerson) d = 0;
  if (mode != kFree && target) yaw = target->yaw;
  float bob = mode == kFirstPerson ? eyeBob : 0;
  Mat4 eye = Translation(0, 0, -d) * RotationYawPitchRoll(yaw, pitch, roll) *
             Translation(p.x + offset.x, p.y + offset.y + bob, p.z + offset.z);
  Mat4 view;
  Inverse(eye, view);
  return view;
}

void Camera::Drift(float dt) {
  yaw += dt * rotationDrift.x;
  pitch += dt * rotationDrift.y;
  roll += dt * rotationDrift.z;
  distance += dt * zoomDrift;
  offset += dt * offsetDrift;
  fov += dt * fovDrift;
}

Vec3 Camera::TargetPosition() const {
  return target ? target->position : Vec3{};
}
