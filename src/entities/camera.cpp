/*
 * Turns a target's position and heading into a view matrix and an eye position. The target is
 * looked up afresh at each use, and outside free mode ViewMatrix stores its yaw in the camera, so
 * EyePosition, which calls ViewMatrix, can change yaw too. Follow and LookAt each clear the
 * other's target, because Target prefers the fixed placement.
 */
#include "entities/camera.h"

#include "entities/entity.h"
#include "entities/entity_world.h"

Mat4 Camera::ViewMatrix(float d) {
  Vec3 p = TargetPosition();
  if (mode == kFirstPerson) d = 0;
  const Placement* target = Target();
  if (mode != kFree && target) yaw = target->yaw;
  float bob = mode == kFirstPerson ? eyeBob : 0;
  Mat4 eye = Translation(0, 0, -d) * RotationYawPitchRoll(yaw, pitch, roll) *
             Translation(p.x + offset.x, p.y + offset.y + bob, p.z + offset.z);
  Mat4 view;
  Inverse(eye, view);
  return view;
}

Vec3 Camera::EyePosition(float d) {
  Mat4 eye;
  Inverse(ViewMatrix(d), eye);
  // The eye matrix keeps its translation in the last row, as vectors multiply from the left.
  return {eye.m[3][0], eye.m[3][1], eye.m[3][2]};
}

void Camera::Drift(float dt) {
  yaw += dt * rotationDrift.x;
  pitch += dt * rotationDrift.y;
  roll += dt * rotationDrift.z;
  distance += dt * zoomDrift;
  offset += dt * offsetDrift;
  fov += dt * fovDrift;
}

void Camera::Follow(Entity& entity) {
  fixed.reset();
  world = entity.world;
  followed = world ? world->HandleOf(entity) : EntityHandle{};
}

void Camera::LookAt(const Placement& placement) {
  world = nullptr;
  followed = {};
  fixed = placement;
}

bool Camera::Follows(const Entity& entity) const {
  return !followed.IsNull() && world && world->Resolve(followed) == &entity;
}

const Placement* Camera::Target() const {
  if (fixed) return &*fixed;
  const Entity* e = world ? world->Resolve(followed) : nullptr;
  return e ? &e->placement : nullptr;
}

Vec3 Camera::TargetPosition() const {
  const Placement* target = Target();
  return target ? target->position : Vec3{};
}
