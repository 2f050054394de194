// The view camera: follows a target (an entity of the world, or a fixed
// placement) by position and yaw in one of three modes and drifts its
// rotation, offset, distance and field of view over time. The world owns one;
// scripts keep a saved copy of it.
#pragma once

#include <optional>

#include "entities/bounds.h"
#include "entities/entity_handle.h"

class Entity;
class EntityWorld;

class Camera {
 public:
  enum Mode { kFollow = 0, kFree = 1, kFirstPerson = 2 };
  // Mouse look tilts the camera at most straight up or down (radians).
  static constexpr float kMaxPitch = 90 * 0.017453292f;

  // Inverse of (translation (0, 0, -d)) x rotation x (translation to the eye).
  // Takes d as the distance behind the target; first person ignores it, and
  // every mode but free takes the target's yaw as its own.
  Mat4 ViewMatrix(float d);
  // Where the eye of that view is in the world.
  Vec3 EyePosition(float d);

  // Advances every drift by dt seconds.
  void Drift(float dt);

  // Follows the entity, looked up in its world at each use: once the entity is
  // gone the camera has no target.
  void Follow(Entity& entity);
  // Looks at a placement of its own (the lightmap's view from above).
  void LookAt(const Placement& placement);
  bool Follows(const Entity& entity) const;
  // The followed entity's placement, the fixed one, or null.
  const Placement* Target() const;
  // The target's position, or the origin without a target.
  Vec3 TargetPosition() const;

  float distance = 0;
  int mode = kFollow;
  float yaw = 0, pitch = 0, roll = 0;
  Vec3 offset;
  float eyeBob = 0;
  Vec3 rotationDrift;
  Vec3 offsetDrift;
  float zoomDrift = 0;
  float fov = 60;  // the device's own starting projection
  float fovDrift = 0;

 private:
  EntityWorld* world = nullptr;  // resolves followed
  EntityHandle followed;
  std::optional<Placement> fixed;
};
