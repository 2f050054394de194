// The player's body in the world. The world embeds the local one; the network
// client creates others, which run the same code driven by the velocities the
// server reports. It walks with smoothed acceleration under gravity, slides
// down steep slopes, swims, drifts with the wind, stands on placed objects,
// jumps, bobs its head in first person and hands fire and reload to the child
// in hand (its weapon).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "entities/model_entity.h"

class Avatar : public ModelEntity {
 public:
  static constexpr float kFullHealth = 1000.0f;
  // The body height without a model to measure: the first-person eye sits at
  // three quarters of it, 6 units, a little under a terrain cell on the
  // shipped maps (8 and 10 units apart).
  static constexpr float kStandInHeight = 8.0f;

  Avatar() { health = kFullHealth; }

  // The animation list of [graphics] "animation_file", then the weapons named
  // by [weapon] "weapon", "sidearm", "third", "fourth" and "fifth" (in that
  // order, children 0 to 4 of those present), registered with the world.
  int Load(GraphicsDevice* device, EntityWorld* world, MeshManager* meshManager,
           SoundBank* sound, const std::string& path) override;
  // Back to standing still: the level restarts around the avatar.
  void Reset() override;
  void Move(float dt, EntityWorld& world) override;
  void Update(float dt, EntityWorld& world) override;
  // The model's height, or the stand-in height when there is no model.
  float GetHeight() override;
  // 0 fire, 1 reload (both for the child in hand), 2 jump with impulse a.
  void Act(int type, float a, float b, float time) override;
  void TakeDamage(const Segment& segment, Vec3 impact, const HitRecord& hit) override;
  void Draw(GraphicsDevice& device, MeshManager& meshManager, Camera* camera,
            const FrameTimer& timer) override;

  // The heads-up display in first person: the child's own display, then the
  // health in red at the bottom left.
  void DrawStatus(GraphicsDevice& device, Camera* camera);
  // "+" and a tenth of the health.
  std::string StatusText() const;

  Vec3 smoothed;  // the velocity actually applied to the position
  int moving = 0;  // 1 while the run keyframe is selected
  float maxSpeed = 50.0f;  // speed limit, walking input and jump impulse
  float smoothing = 10.0f;  // per second
  float bob = 0.0f;
  float bobLimit = 0.6f;
  float bobRate = 1.0f;
  float bobSpeed = 2.0f;
  bool inWater = false;
  bool onGround = false;

 private:
  bool IsFirstPersonBody(const Camera* camera) const;
};
