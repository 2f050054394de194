// The player's body in the world. The world embeds the local one; the network
// client creates others, which run the same code driven by the velocities the
// server reports. It walks with smoothed acceleration under gravity, slides
// down steep slopes, swims, drifts with the wind, stands on placed objects,
// jumps, bobs its head in first person and hands fire and reload to the child
// in hand (its weapon). It is heard stepping, swimming, jumping, landing, hurt
// and dying.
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
  // Dying: the eye sinks to this height over kSinkTime seconds and the view
  // rolls over by kDeadRoll radians.
  static constexpr float kDeadEyeHeight = 1.0f;
  static constexpr float kSinkTime = 1.5f;
  static constexpr float kDeadRoll = 0.6f;
  // A wound's red flash fades in this many seconds.
  static constexpr float kHurtTime = 0.6f;

  Avatar() { health = kFullHealth; }

  // The animation list of [graphics] "animation_file", then the weapons named
  // by [weapon] "weapon", "sidearm", "third", "fourth" and "fifth" (in that
  // order, children 0 to 4 of those present), registered with the world.
  int Load(GraphicsDevice* device, EntityWorld* world, MeshManager* meshManager,
           SoundBank* sound, const std::string& path) override;
  // Back to standing still: the level restarts around the avatar.
  void Reset() override;
  // Holds the walk for every physics step until the next one.
  void Walk(float forward, float strafe) override;
  void Move(float dt, EntityWorld& world) override;
  void Update(float dt, EntityWorld& world) override;
  // The model's height, or the stand-in height when there is no model.
  float GetHeight() override;
  // 0 fire, 1 reload (both for the child in hand), 2 jump with impulse a;
  // nothing once dead.
  void Act(int type, float a, float b, float time) override;
  // Nothing more once dead.
  void TakeDamage(const Segment& segment, Vec3 impact, const HitRecord& hit) override;
  // The body as it stands: looking up or down tilts the view and the rifle,
  // not what the shots strike.
  bool HitTest(Vec3 start, Vec3 end, HitRecord& hit) override;
  void Draw(GraphicsDevice& device, MeshManager& meshManager, Camera* camera,
            const FrameTimer& timer) override;

  // 0 alive, rising to 1 as the dead body settles.
  float DeathFraction() const;
  // 1 just after a wound, fading to 0.
  float HurtFraction() const { return hurtTime / kHurtTime; }
  // Where the last wounding shot came from, as a heading (radians, like yaw).
  float HurtHeading() const { return hurtHeading; }

  // The heads-up display in first person: the child's own display, then the
  // health in red at the bottom left.
  void DrawStatus(GraphicsDevice& device, Camera* camera);
  // "+" and a tenth of the shown health.
  std::string StatusText() const;
  // The health in whole points, 0 once dead (the body is not owed anything).
  int ShownHealth() const;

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
  float deadTime = 0;  // seconds since health ran out

 private:
  float hurtTime = 0;  // seconds of red flash left
  float hurtHeading = 0;
  void MoveStep(float dt, EntityWorld& world);
  bool IsFirstPersonBody(const Camera* camera) const;
  // Steps by the distance walked, strokes by the distance swum, and the
  // landing after a fall, from where the last Move left the avatar.
  void PlayMovementSounds(float dt, EntityWorld& world);

  // What the movement sounds remember from frame to frame.
  struct Footing {
    float stride = 0;  // units walked or swum since the last step or stroke
    bool standing = true;
    float fallSpeed = 0;  // velocity.y after the last Move
  } footing;

  // The controls' walk of this frame: each step starts from the wanted speed,
  // as each frame did when a frame was a step.
  bool walkHeld = false;
  Vec3 heldWalk;
};
