#include "entities/enemy.h"

#include <algorithm>
#include <cmath>

#include "entities/avatar.h"
#include "entities/entity_world.h"
#include "entities/weapon.h"
#include "files/ini_file.h"

namespace {

// Down to unit length with the fall kept: the physics does not move a figure
// whose horizontal components are that small, so it stands.
void StopWalking(Vec3& velocity) {
  if (velocity.x == 0 && velocity.z == 0) return;
  Vec3 unit = Normalize(velocity);
  velocity.x = unit.x;
  velocity.z = unit.z;
}

// The turn from heading `from` to heading `to`, in [-pi, pi].
float TurnBetween(float from, float to) {
  return std::remainder(to - from, kTwoPi);
}

// Where the gunmen aim: the middle of the player's body, or a little above
// the feet of a body without a model.
Vec3 BodyCentre(const Entity& body) {
  Vec3 p = body.placement.position;
  const float top = body.box.max.y > p.y ? body.box.max.y : p.y + Avatar::kStandInHeight;
  return {p.x, 0.5f * (p.y + top), p.z};
}

// True when the water a few steps along the (unit, level) direction is too
// deep to wade.
bool DeepWaterAhead(const EntityWorld& w, Vec3 p, Vec3 direction) {
  const Vec3 ahead = p + Enemy::kWadeLookAhead * direction;
  const float ground = w.GroundHeight(ahead.x, ahead.z, false, nullptr, nullptr, nullptr);
  const float water = w.GroundHeight(ahead.x, ahead.z, true, nullptr, nullptr, nullptr);
  return water - ground > Enemy::kWadeDepth;
}

}  // namespace

void Enemy::Update(float dt, EntityWorld& w) {
  Hunt(dt, w);
  Move(dt, w);
  Step(dt, w);
  UpdateBounds();
  model.Advance(dt);
  if (health <= 0) {
    velocity.x = velocity.z = 0;
    PlayAnimation("dead");
  }
  CarryWeapon(dt, w);
}

void Enemy::TakeDamage(const Segment&, Vec3 impact, const HitRecord&) {
  const float before = health;
  const bool fighting = hostile;
  health -= 10 * Length(impact);
  if (health > 0) PlayAnimation("injured");
  Notice();
  // Only the player shoots at gunmen: the hit is heard as the player's own.
  if (world) world->PlaySound(GameSound::kHit);
  // A gunman taken by surprise calls out; one already fighting cries out at
  // the wound.
  if (fighting && health > 0) PlaySound(woundCry);
  if (before > 0 && health <= 0) PlaySound(GameSound::kDeath);
}

int Enemy::Load(GraphicsDevice* device, EntityWorld* newWorld, MeshManager* newMeshManager,
                SoundBank* sound, const std::string& path) {
  const int result = Character::Load(device, newWorld, newMeshManager, sound, path);
  if (IniFile::ReadInt(path, "properties", "roars", 0) != 0) callOut = woundCry = GameSound::kRoar;
  return result;
}

void Enemy::Act(int type, float a, float b, float time) {
  if (type != kAlert) return Character::Act(type, a, b, time);
  if (health <= 0) return;
  if (hostile) PlaySound(callOut);
  Notice();
}

void Enemy::Step(float dt, EntityWorld& w) {
  // Standing, the hunt leaves a horizontal speed of 1 at most (StopWalking).
  const float speed = std::hypot(velocity.x, velocity.z);
  if (health <= 0 || speed <= 1.5f) {
    stride = 0;
    return;
  }
  stride += dt * speed;
  if (stride < kStepLength) return;
  stride -= kStepLength;
  PlaySound(w.StepSound(placement.position), kStepLoudness);
}

void Enemy::Notice() {
  if (!hostile) PlaySound(callOut);
  hostile = true;
}

void Enemy::Hunt(float dt, EntityWorld& w) {
  const Entity* player = w.LocalAvatar();
  if (w.InMovieMode() || health <= 0 || !player) {
    StopWalking(velocity);
    return;
  }
  if (player->health <= 0) {
    // The fight is over: back to standing watch.
    StopWalking(velocity);
    if (state != kWaiting) PlayAnimation("idle1");
    state = kWaiting;
    hostile = false;
    return;
  }
  Vec3 p = player->placement.position;
  Vec3 toPlayer{p.x - placement.position.x, 0, p.z - placement.position.z};
  float d = Length(toPlayer);
  if (d > kNoticeDistance) return;

  if (placement.yaw > kTwoPi) placement.yaw -= kTwoPi;
  float heading = std::atan2(toPlayer.x, toPlayer.z);
  // Measured the short way round, so that a player straight ahead is seen
  // whichever way the headings wrap.
  if (std::fabs(TurnBetween(placement.yaw, heading)) < kNoticeHalfAngle) Notice();
  if (!hostile) return;
  placement.yaw = heading;

  if (d > kShootDistance && !DeepWaterAhead(w, placement.position, toPlayer * (1 / d))) {
    if (state != kRunning) PlayAnimation("run1");
    velocity.x = kRunSpeed * toPlayer.x / d;
    velocity.z = kRunSpeed * toPlayer.z / d;
    state = kRunning;
    return;
  }
  if (state != kShooting) PlayAnimation("shooting");
  state = kShooting;
  StopWalking(velocity);
  Shoot(dt, w, BodyCentre(*player));
}

void Enemy::Shoot(float dt, EntityWorld& w, Vec3 target) {
  // Without a weapon there is nothing to fire: the enemy just stands its ground.
  Entity* child = CurrentChild();
  if (!child) return;
  if (auto* weapon = dynamic_cast<Weapon*>(child)) {
    weapon->presentation = false;
    weapon->SetPlacement(HandPlacement());
    const Vec3 aim = target - weapon->placement.position;
    const float distance = Length(aim);
    if (distance > 0) {
      // The shots leave from the figure's own reach along the aim, so that a
      // broad figure does not strike itself; never past half the way.
      const BoundingBox figure = GetModelBox();
      const float reach = std::max({-figure.min.x, figure.max.x, -figure.min.z, figure.max.z, 0.0f});
      weapon->placement.position += std::min(reach, 0.5f * distance) / distance * aim;
      weapon->Aim(aim * (1 / distance));
    }
  } else {
    child->SetPlacement(HandPlacement());
  }
  child->Update(dt, w);
  Act(kShoot, 0, 0, dt);
}
