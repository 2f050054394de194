/*
 * Gives entities with an animated model their shared behaviour: loading the model and weapons from
 * an INI file, heading-relative walking, fixed physics steps, bounds, hit tests and drawing.
 * Placement is the common state: bounds, light, hit transform and the held weapon's spot are all
 * derived from it.
 */
#include "entities/model_entity.h"

#include <cmath>
#include <memory>

#include "entities/entity_world.h"
#include "entities/weapon.h"
#include "input/clock.h"
#include "files/file_errors.h"
#include "files/ini_file.h"

void ModelEntity::SetVelocity(float x, float y, float z) {
  velocity = {x, y, z};
  hasTarget = false;
}

float ModelEntity::GetVelocityX() { return velocity.x; }
float ModelEntity::GetVelocityY() { return velocity.y; }
float ModelEntity::GetVelocityZ() { return velocity.z; }

void ModelEntity::SetTarget(Vec3 p) {
  target = p;
  hasTarget = true;
}

void ModelEntity::Walk(float forward, float strafe) {
  if (health <= 0) return;
  // Without input the velocity stays as it is; this does not stop the figure.
  if (forward == 0 && strafe == 0) return;
  float h = placement.yaw;
  // At yaw 0 forward is +z and strafe +x; at a quarter turn forward is +x and strafe -z. The
  // vertical velocity is left alone.
  velocity.x = forward * std::sin(h) + strafe * std::cos(h);
  velocity.z = forward * std::cos(h) - strafe * std::sin(h);
}

int ModelEntity::PhysicsSteps(float dt) {
  // Frames that add up to whole steps (62 frames of 1/62 s) make them all,
  // float rounding notwithstanding.
  constexpr float kSlack = 1e-4f * kPhysicsStep;
  stepCarry += dt;
  // A frame of 0.04 s holds 2.4 steps: 2 are made and about 0.0067 s carried over, so the next
  // such frame starts from 0.0467 s. The slack can leave the carry slightly below zero, which
  // later frames make up.
  int steps = static_cast<int>((stepCarry + kSlack) / kPhysicsStep);
  stepCarry -= static_cast<float>(steps) * kPhysicsStep;
  return steps;
}

void ModelEntity::LoadFigure(GraphicsDevice* device, EntityWorld* newWorld,
                             MeshManager* newMeshManager, SoundBank* sound,
                             const std::string& path,
                             std::initializer_list<const char*> weaponKeys) {
  world = newWorld;
  meshManager = newMeshManager;
  std::string animations = IniFile::ReadString(path, "graphics", "animation_file");
  if (device && meshManager && IniFile::Found(animations))
    model.Load(*device, *meshManager, animations);
  if (!world) return;
  for (const char* key : weaponKeys) {
    std::string weaponPath = IniFile::ReadString(path, "weapon", key);
    if (!IniFile::Found(weaponPath)) continue;
    FileErrors::CheckReadable(weaponPath);
    auto weapon = std::make_unique<Weapon>();
    weapon->Load(device, world, meshManager, sound, weaponPath);
    // A weapon the world refuses is still owned by the unique_ptr and freed on continue. Once
    // registered it belongs to the world, hence the release below.
    if (world->Register(weapon.get()) < 0) continue;
    AddChild(weapon.release());
  }
}

void ModelEntity::DrawHeldWeapon(GraphicsDevice& device) {
  // Null when there is no current child or it is not a weapon.
  auto* weapon = dynamic_cast<Weapon*>(CurrentChild());
  if (!weapon || health <= 0) return;  // the dead have let go of it
  const BoundingBox figure = GetModelBox();
  const float h = placement.yaw;
  const Vec3 right{std::cos(h), 0, -std::sin(h)}, forward{std::sin(h), 0, std::cos(h)};
  Placement held = weapon->placement;
  // Only the copy is moved, keeping the weapon's own angles. With a height of 50, max.x of 10 and
  // max.z of 5, at yaw 0 the offset is (5.5, 21, 2).
  held.position = placement.position + Vec3{0, 0.42f * GetHeight(), 0} +
                  0.55f * figure.max.x * right + 0.4f * figure.max.z * forward;
  weapon->DrawInHand(device, held);
}

void ModelEntity::UpdateBounds() {
  model.BoundsAt(placement.position, box, sphere);
  light.position = placement.position;
}

BoundingBox ModelEntity::GetModelBox() { return model.GetBox(); }

float ModelEntity::GetHeight() { return model.GetBox().max.y; }

bool ModelEntity::HitTest(Vec3 start, Vec3 end, HitRecord& hit) {
  Segment segment{start, end};
  if (!model.SegmentTest(hitTransform.Of(placement), segment, hit)) return false;
  // Damage is dealt as part of the test, so each call that hits hurts the figure.
  TakeDamage(segment, end - start, hit);
  hit.figure = true;
  return true;
}

bool ModelEntity::IsVisible(GraphicsDevice& device, const FrameTimer& timer, bool once) {
  return CountThisFrame(timer, once) && model.IsVisible(device, placement.position);
}

void ModelEntity::Draw(GraphicsDevice& device, MeshManager&, Camera*, const FrameTimer&) {
  model.Draw(device, PlacementMatrix(placement));
}
