// A character that hunts the player by itself: it notices the player ahead of
// it (a 90-degree cone) within 300 units, or as soon as it is shot, and from
// then on turns to the player, runs up to 50 units and fires its weapon; it
// does not run into water over its thighs, but fires from the bank; its
// shots leave from beyond its own reach, so that a broad figure does not
// strike itself. It
// calls out when it notices the player, cries out at wounds and when it dies,
// and its steps are heard by the ground under them, quieter than the player's.
#pragma once

#include "entities/character.h"

class Enemy : public Character {
 public:
  static constexpr float kNoticeDistance = 300.0f;
  static constexpr float kShootDistance = 50.0f;
  static constexpr float kRunSpeed = 30.0f;
  static constexpr float kNoticeHalfAngle = 0.78539816f;  // 45 degrees either side
  // The chase stops where the water this far ahead is deeper than kWadeDepth.
  static constexpr float kWadeLookAhead = 6.0f;
  static constexpr float kWadeDepth = 2.5f;
  // A step every 10 units walked or run; each at this part of the loudness
  // the distance leaves.
  static constexpr float kStepLength = 10.0f;
  static constexpr float kStepLoudness = 0.5f;

  // What the enemy is doing.
  static constexpr int kWaiting = 0;
  static constexpr int kRunning = 1;
  static constexpr int kShooting = 2;

  // Act type: turns hostile at once, wherever the player is (a script wakes it).
  static constexpr int kAlert = 3;

  // A character's, then [properties] "roars": 1 gives the enemy the
  // guardian's roar for its call-out and its cries at wounds.
  int Load(GraphicsDevice* device, EntityWorld* world, MeshManager* meshManager,
           SoundBank* sound, const std::string& path) override;
  void Update(float dt, EntityWorld& world) override;
  // kAlert calls out (roars) every time, so that a script can make it heard.
  void Act(int type, float a, float b, float time) override;
  // Wounds show "injured" while the enemy lives; any hit makes it hostile.
  void TakeDamage(const Segment& segment, Vec3 impact, const HitRecord& hit) override;

  // One frame of the hunt: notice, turn, run or shoot.
  void Hunt(float dt, EntityWorld& world);

  int state = kWaiting;
  bool hostile = false;  // once set it stays
  GameSound callOut = GameSound::kCallOut;
  GameSound woundCry = GameSound::kGunmanHurt;

 private:
  // Fires the weapon in hand at target (a point of the player's body).
  void Shoot(float dt, EntityWorld& world, Vec3 target);
  // Turns hostile, calling out the first time.
  void Notice();
  // Counts the units walked and plays a step every kStepLength.
  void Step(float dt, EntityWorld& world);

  float stride = 0;  // units walked since the last step
};
