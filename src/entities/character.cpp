/*
 * Moves, animates and arms a figure whose decisions come from a script. Load builds the figure
 * before it starts the script, which receives the id as its handle. Each Update moves the body in
 * fixed steps, refreshes bounds and animation, and then carries the weapon to the new position.
 * Animation requests pass through PlayAnimation, which remembers the last name so that asking
 * every frame is harmless.
 */
#include "entities/character.h"

#include <algorithm>
#include <cmath>

#include "entities/entity_scripts.h"
#include "entities/entity_world.h"
#include "entities/weapon.h"
#include "render/graphics_device.h"
#include "files/ini_file.h"

int Character::Load(GraphicsDevice* device, EntityWorld* newWorld, MeshManager* newMeshManager,
                    SoundBank* sound, const std::string& path) {
  LoadFigure(device, newWorld, newMeshManager, sound, path, {"weapon", "sidearm"});
  animationName = "idle";
  const float startHealth = static_cast<float>(IniFile::ReadNumber(path, "properties", "health"));
  health = startHealth > 0 ? startHealth : kFullHealth;

  EntityScripts* scripts = world ? world->Scripts() : nullptr;
  if (!scripts) return 0;
  script = scripts->Load(kScriptFile);
  if (script >= 0) {
    scripts->PushNumber(script, id);
    scripts->Call(script, kHandleFunction, 1);
  }
  // Runs even when this character's own script failed to load, since the budget is for all loaded
  // scripts.
  scripts->RunAll(kStartBudget);
  return 0;
}

void Character::Move(float dt, EntityWorld& w) {
  for (int steps = PhysicsSteps(dt); steps > 0; --steps) MoveStep(kPhysicsStep, w);
}

void Character::MoveStep(float dt, EntityWorld& w) {
  Vec3& p = placement.position;
  // Falling speed stops growing at 100 units per second.
  velocity.y = std::max(velocity.y - 50 * dt, -100.0f);
  // Below one unit per second a figure stands still: that is how walking stops.
  if (std::fabs(velocity.x) > 1 || std::fabs(velocity.z) > 1) {
    p.x += dt * velocity.x;
    p.z += dt * velocity.z;
  }
  if (std::fabs(velocity.y) > 0.2f) p.y += dt * velocity.y;

  float up = 1;
  Vec3 n{0, 1, 0};
  Plane plane{0, 1, 0, 0};
  float ground = w.GroundHeight(p.x, p.z, false, &up, &n, &plane);
  // On or above the ground there is nothing to correct, so a figure in the air simply keeps
  // falling.
  if (ground <= p.y) return;
  if (up > 0.8f) {
    // Climbs onto the ground over a few frames rather than popping up.
    p.y = std::min(p.y + (ground - p.y) * 12 * dt, ground);
    velocity.y = 0;
  } else {
    Vec3 out;
    if (PlaneIntersectLine(plane, p, p + 30.0f * n, out)) p = out;
    velocity.y += 83.33333f * dt;
  }
}

Placement Character::HandPlacement() {
  Placement hand = placement;
  hand.position.y += 0.75f * GetModelBox().max.y;
  return hand;
}

void Character::CarryWeapon(float dt, EntityWorld& w) {
  Entity* child = CurrentChild();
  if (!child) return;
  // The placement has to be set before the update, so that the weapon runs its frame from the
  // hand's new position.
  child->SetPlacement(HandPlacement());
  child->Update(dt, w);
}

void Character::Update(float dt, EntityWorld& w) {
  Move(dt, w);
  UpdateBounds();
  model.Advance(dt);
  if (health <= 0) PlayAnimation("dead");
  CarryWeapon(dt, w);
}

void Character::UpdateBounds() {
  // The base class has to set the figure's own bounds first; the weapon's are then merged into
  // them.
  ModelEntity::UpdateBounds();
  Entity* child = CurrentChild();
  if (!child) return;
  const BoundingBox& held = child->GetBoxRef();
  box.min = {std::min(box.min.x, held.min.x), std::min(box.min.y, held.min.y),
             std::min(box.min.z, held.min.z)};
  box.max = {std::max(box.max.x, held.max.x), std::max(box.max.y, held.max.y),
             std::max(box.max.z, held.max.z)};
  sphere.radius = std::max(sphere.radius, child->GetSphere().radius);
}

void Character::Draw(GraphicsDevice& device, MeshManager& meshes, Camera* camera,
                     const FrameTimer& timer) {
  ModelEntity::Draw(device, meshes, camera, timer);
  DrawHeldWeapon(device);
  for (int i = 0; i < int(children.size()); ++i)
    if (Entity* child = Child(i)) child->Draw(device, meshes, camera, timer);
}

void Character::Act(int type, float, float, float) {
  Entity* child = CurrentChild();
  if (!child) return;
  float now = world ? world->CurrentTime() : 0;
  switch (type) {
    case kShoot:
      PlayAnimation("shooting");
      child->Act(Weapon::kFire, 0, 0, now);
      break;
    case kFire:
      child->Act(Weapon::kFire, 0, 0, now);
      break;
    case kReload:
      child->Act(Weapon::kReload, 0, 0, now);
      break;
    default:
      break;
  }
}

void Character::TakeDamage(const Segment&, Vec3 impact, const HitRecord&) {
  const float before = health;
  health -= 10 * Length(impact);
  PlayAnimation("injured");
  // Checking the health from before the hit keeps later hits on a dead body from repeating the
  // death sound. The "injured" requested above gives way to "dead" at the next Update.
  if (before > 0 && health <= 0) PlaySound(GameSound::kDeath);
}

void Character::PlayAnimation(std::string name) {
  if (name == animationName) return;
  // SetNext has to come before the move below, which may leave name empty.
  model.SetNext(name, 0.1f);
  animationName = std::move(name);
}
