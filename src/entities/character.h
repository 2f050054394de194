// A figure of the level whose behaviour a script supplies: every character
// runs its own instance of the behaviour script, which it gives its handle.
// The class itself keeps it on the ground, plays the animations asked of it by
// name, takes damage and carries up to two weapons (weapon and sidearm).
#pragma once

#include <string>
#include <string_view>

#include "entities/model_entity.h"

class Character : public ModelEntity {
 public:
  static constexpr float kFullHealth = 1000.0f;
  static constexpr std::string_view kScriptFile = "..\\scripts\\enemy.shil";
  static constexpr std::string_view kHandleFunction = "SetCharacterHandle";
  // What every loaded script runs when a character has started its own.
  static constexpr int kStartBudget = 100;

  // Act types.
  static constexpr int kShoot = 0;  // fire, showing "shooting"
  static constexpr int kFire = 1;   // fire without changing the animation
  static constexpr int kReload = 2;

  Character() { health = kFullHealth; }

  // The model of [graphics] "animation_file", the weapons of [weapon]
  // "weapon" and "sidearm", the health of [properties] "health" (full health
  // when absent or not above 0), then the behaviour script with the handle.
  int Load(GraphicsDevice* device, EntityWorld* world, MeshManager* meshManager,
           SoundBank* sound, const std::string& path) override;
  // In fixed physics steps (kPhysicsStep).
  void Move(float dt, EntityWorld& world) override;
  void Update(float dt, EntityWorld& world) override;
  // Also encloses the weapon in hand.
  void UpdateBounds() override;
  void Draw(GraphicsDevice& device, MeshManager& meshManager, Camera* camera,
            const FrameTimer& timer) override;
  void Act(int type, float a, float b, float time) override;
  void TakeDamage(const Segment& segment, Vec3 impact, const HitRecord& hit) override;
  // Morphs to the keyframe in a tenth of a second, unless it is the one asked
  // for last (a repeated request leaves the running morph alone).
  void PlayAnimation(std::string name) override;

  std::string animationName;
  int script = -1;  // slot in the game's script table

 protected:
  // Moves the weapon in hand with the figure (at three quarters of its height)
  // and lets it run its frame.
  void CarryWeapon(float dt, EntityWorld& world);
  Placement HandPlacement();

 private:
  void MoveStep(float dt, EntityWorld& world);
};
