/*
 * Runs a player's body each frame: physics first, then sounds, bounds, animation, timers and the
 * child in hand, which has to follow the position just reached. Input sets velocity, the wanted
 * motion; the position moves by smoothed, which chases it, and MoveStep works on both in fixed
 * steps. Once health runs out, walks are no longer held, acts and further damage are ignored, and
 * deadTime drives the sinking view and the lowered weapon. PlayMovementSounds reads the state Move
 * leaves behind, so it has to run after it.
 */
#include "entities/avatar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "entities/camera.h"
#include "entities/entity_world.h"
#include "entities/weapon.h"
#include "audio/sound.h"
#include "render/graphics_device.h"
#include "files/ini_file.h"

namespace {

float HorizontalLength(Vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// Movement sounds: a step every 12 units on foot (four a second at full
// speed) of the ground underfoot (EntityWorld::StepSound), a stroke every 16
// swum; a fall faster than 25 units per second lands audibly (a jump comes
// down at about 50).
constexpr float kStepLength = 12.0f;
constexpr float kStrokeLength = 16.0f;
constexpr float kLandingSpeed = 25.0f;

}  // namespace

int Avatar::Load(GraphicsDevice* device, EntityWorld* newWorld, MeshManager* newMeshManager,
                 SoundBank* sound, const std::string& path) {
  LoadFigure(device, newWorld, newMeshManager, sound, path,
             {"weapon", "sidearm", "third", "fourth", "fifth"});
  return 0;
}

// Leaves health and placement as they are. Fresh footing counts as standing, which keeps the first
// frame from sounding a landing.
void Avatar::Reset() {
  velocity = {};
  smoothed = {};
  moving = 0;
  bob = 0;
  bobRate = 1.0f;
  inWater = false;
  onGround = false;
  currentChild = 0;
  deadTime = 0;
  hurtTime = 0;
  footing = {};
  stepCarry = 0;
  walkHeld = false;
}

// The horizontal velocity left by the base class is copied so that Move can restore it before each
// step. Otherwise the damping of one step would slow the later steps of a long frame.
void Avatar::Walk(float forward, float strafe) {
  ModelEntity::Walk(forward, strafe);
  if (health <= 0 || (forward == 0 && strafe == 0)) return;
  walkHeld = true;
  heldWalk = {velocity.x, 0, velocity.z};
}

void Avatar::Move(float dt, EntityWorld& w) {
  // A stalled frame stops the walk rather than throwing the avatar far.
  if (dt > 0.25f) {
    smoothed.x = smoothed.z = velocity.x = velocity.z = 0;
    walkHeld = false;
  }
  int steps = PhysicsSteps(dt);
  for (int i = 0; i < steps; ++i) {
    if (walkHeld) {
      velocity.x = heldWalk.x;
      velocity.z = heldWalk.z;
    }
    MoveStep(kPhysicsStep, w);
  }
  // A frame too short for a step keeps the hold, so the input still reaches the next step.
  if (steps > 0) walkHeld = false;
}

void Avatar::MoveStep(float dt, EntityWorld& w) {
  Vec3& p = placement.position;
  Vec3 waterNormal{0, 1, 0};
  inWater = w.IsUnderWater(p, &waterNormal);
  velocity.y -= dt * (inWater ? 50.0f : 100.0f);

  if (velocity.x != 0 || velocity.z != 0) {
    float sx = velocity.x > 0 ? 1.0f : -1.0f, sz = velocity.z > 0 ? 1.0f : -1.0f;
    float length = Length(velocity);
    // Damping bites hardest at low speed: with dt 0.01, a length of 50 keeps 50/51 of the
    // velocity, a length of 1 only half.
    float damping = length / (length + 100.0f * dt);
    velocity.x *= damping;
    velocity.z *= damping;
    length = Length(velocity);
    // The length includes vertical speed, so a fall uses up part of the limit: 30 level and 40
    // down is exactly 50, and any faster fall trims the walk.
    if (length > maxSpeed) {
      velocity.x *= maxSpeed / length;
      velocity.z *= maxSpeed / length;
    }
    if (inWater) {
      velocity.x = 0.5f * velocity.x + 20.0f * waterNormal.x;
      velocity.z = 0.5f * velocity.z + 20.0f * waterNormal.z;
      velocity.y = std::clamp(velocity.y, -10.0f, 10.0f);
    }
    // Closes a fraction dt * smoothing of the gap: with smoothing 10 and dt 0.01, a tenth each
    // step.
    smoothed.x += dt * smoothing * (velocity.x - smoothed.x);
    smoothed.z += dt * smoothing * (velocity.z - smoothed.z);
    if (HorizontalLength(velocity) < 1 && HorizontalLength(smoothed) < 1)
      smoothed.x = smoothed.z = velocity.x = velocity.z = 0;
    // Damping and the water's push never turn a walk round.
    if (velocity.x * sx < 0) velocity.x = 0;
    if (velocity.z * sz < 0) velocity.z = 0;
  }

  float speed = HorizontalLength(smoothed);
  // The animation is requested only when the speed crosses 1, so a steady run is not restarted at
  // each step.
  if (!moving && speed >= 1) {
    moving = 1;
    model.SetNext("run1", 1.0f);
  } else if (moving && speed < 1) {
    moving = 0;
    model.SetNext("idle1", 1.0f);
  }

  Vec3 wind = w.Wind();
  // Wind goes straight into smoothed, past the damping and the speed limit, which act on velocity.
  smoothed.x += dt * wind.x;
  smoothed.z += dt * wind.z;
  smoothed.y += dt * smoothing * (velocity.y - smoothed.y);

  p += dt * smoothed;
  Vec3 limit = w.WalkLimit();
  // A negative limit leaves that axis unbounded.
  if (limit.x >= 0) p.x = std::clamp(p.x, 0.0f, limit.x);
  if (limit.z >= 0) p.z = std::clamp(p.z, 0.0f, limit.z);

  float up = 1;
  Vec3 n{0, 1, 0};
  Plane plane{0, 1, 0, 0};
  float ground = w.GroundHeight(p.x, p.z, false, &up, &n, &plane);
  if (ground > p.y) {
    velocity.x += dt * n.x;
    velocity.z += dt * n.z;
    if (up > 0.8f) {
      p.y = ground;
      onGround = true;
      // Resting on the ground leaves velocity.y at 1, the highest value at which Act still allows
      // a jump from land.
      velocity.y = 1.0f;
    } else {
      // Too steep to stand on: pushed out of the slope and sliding down it.
      Vec3 out;
      if (PlaneIntersectLine(plane, p, p + 30.0f * n, out)) p = out;
      onGround = false;
      // On land this gives back 83.3 of the 100 that gravity takes, so the downward speed grows by
      // only about 16.7 per second.
      velocity.y += dt * 83.33333f;
      w.GroundImpact(p.x, p.z, int(dt * 10 + 1));
    }
  }

  float dx = dt * smoothed.x, dz = dt * smoothed.z;
  HitRecord hit;
  // The position has already moved, so the sweep runs from one step behind it to one step ahead, 3
  // units above the feet. A hit puts the body one normal's length off the surface, in x and z
  // only.
  if (w.HitAny({p.x - dx, p.y + 3, p.z - dz}, {p.x + dx, p.y + 3, p.z + dz}, hit, false)) {
    p.x = hit.point.x + hit.normal.x;
    p.z = hit.point.z + hit.normal.z;
  }
  // In a fall smoothed.y is negative, so this sweep starts above the feet and finds a top that the
  // step passed through. Faces steeper than about 72 degrees (normal.y below 0.3) do not count as
  // floor.
  if (w.HitAny({p.x - dx, p.y - 3 * dt * smoothed.y, p.z - dz}, p, hit, false) &&
      hit.normal.y >= 0.3f) {
    if (p.y < hit.point.y)
      p.y = hit.point.y;
    else
      p.y += 3 * dt;
    onGround = true;
    velocity.y = 1.0f;
  }

  float velocityLength = Length(velocity);
  // A body at rest on the ground has a velocity length of 1, below this threshold, so its view
  // stays still. Otherwise bob swings between 0 and bobLimit, the rate changing sign at each end.
  if (velocityLength >= 2 && !inWater) {
    bob += dt * bobRate * Length(smoothed) / velocityLength;
    if (bob > bobLimit) {
      bob = bobLimit;
      bobRate = -bobSpeed;
    } else if (bob < 0) {
      bob = 0;
      bobRate = bobSpeed;
    }
  }
}

void Avatar::Update(float dt, EntityWorld& w) {
  Move(dt, w);
  PlayMovementSounds(dt, w);
  UpdateBounds();
  model.Advance(dt);
  if (health <= 0) deadTime += dt;
  hurtTime = std::max(hurtTime - dt, 0.0f);
  if (Entity* child = CurrentChild()) {
    Placement hand = placement;
    hand.position.y += 0.75f * GetHeight();
    child->SetPlacement(hand);
    if (auto* weapon = dynamic_cast<Weapon*>(child)) {
      weapon->lowered = DeathFraction();
      // The player's own shots leave from inside his body: they never strike it.
      if (world && world->LocalAvatar() == this) weapon->hitsAvatar = false;
    }
    child->Update(dt, w);
  }
}

// deadTime keeps growing after death, hence the cap: 0.75 seconds gives 0.5, and 1.5 or more gives
// 1.
float Avatar::DeathFraction() const { return std::min(deadTime / kSinkTime, 1.0f); }

float Avatar::GetHeight() {
  float height = ModelEntity::GetHeight();
  return height > 0 ? height : kStandInHeight;
}

void Avatar::Act(int type, float a, float, float time) {
  if (health <= 0) return;
  // The world's clock wins over the caller's time, which serves only an avatar without a world.
  float t = world ? world->CurrentTime() : time;
  switch (type) {
    case 0:
      if (Entity* child = CurrentChild()) child->Act(0, 0, 0, t);
      break;
    case 1:
      if (Entity* child = CurrentChild()) child->Act(2, 0, 0, t);
      break;
    case 2:
      // After a jump both tests fail until a landing sets them again. In water neither is needed,
      // so strokes can follow one another.
      if ((velocity.y <= 1.0f && onGround) || inWater) {
        onGround = false;
        velocity.y += a;
        if (!inWater) PlaySound(GameSound::kJump);  // strokes are by the distance swum
      }
      break;
    default:
      break;
  }
}

void Avatar::TakeDamage(const Segment&, Vec3 impact, const HitRecord&) {
  if (health <= 0) return;
  // HitTest passes the whole segment as the impact, so its length sets the damage: 20 units cost
  // 200 health, a fifth of a full body's.
  health -= 10 * Length(impact);
  hurtTime = kHurtTime;
  hurtHeading = std::atan2(-impact.x, -impact.z);  // back along the shot
  PlaySound(health > 0 ? GameSound::kPain : GameSound::kDeath);
}

bool Avatar::HitTest(Vec3 start, Vec3 end, HitRecord& hit) {
  Placement upright = placement;
  upright.pitch = upright.roll = 0;
  Segment segment{start, end};
  if (!model.SegmentTest(hitTransform.Of(upright), segment, hit)) return false;
  TakeDamage(segment, end - start, hit);
  hit.figure = true;
  return true;
}

void Avatar::Draw(GraphicsDevice& device, MeshManager& meshes, Camera* camera,
                  const FrameTimer& timer) {
  // Only the body the camera follows sets its eye: other players' avatars
  // are drawn with the same camera.
  if (camera && camera->Follows(*this)) {
    camera->eyeBob = bob;
    if (!world || !world->InMovieMode()) {
      // The dead sink to the ground and keel over.
      const float f = DeathFraction();
      camera->offset.y = (1 - f) * 0.75f * GetHeight() + f * kDeadEyeHeight;
      camera->roll = f * kDeadRoll;
    }
  }
  // In first person only the body is skipped; the loop below still asks the children to draw.
  if (!IsFirstPersonBody(camera)) {
    ModelEntity::Draw(device, meshes, camera, timer);
    DrawHeldWeapon(device);
  }
  for (int i = 0; i < int(children.size()); ++i)
    if (Entity* child = Child(i)) child->Draw(device, meshes, camera, timer);
}

void Avatar::DrawStatus(GraphicsDevice& device, Camera* camera) {
  if (Entity* child = CurrentChild()) child->DrawHud(device, camera);
  const float s = device.InterfaceScale();
  device.PrintText("Arial", 16, 10 * s, float(device.DisplayHeight()) - 24 * s, false, 0xFFFF0000u,
                   StatusText());
}

// The division drops the remainder: 1000 shows as +100, and a living body with 9 left shows +0.
std::string Avatar::StatusText() const { return "+" + std::to_string(ShownHealth() / 10); }

int Avatar::ShownHealth() const {
  // Clamped above so that a console-made giant stays a number.
  return int(std::clamp(health, 0.0f, 1e9f));
}

bool Avatar::IsFirstPersonBody(const Camera* camera) const {
  if (!camera || camera->mode != Camera::kFirstPerson || !world) return false;
  const Entity* local = world->LocalAvatar();
  if (!local) return false;
  // A shared id also marks the local player's body, but -1 does not count as a match, or entities
  // without an id would all pass for it.
  return local == this || (local->id != -1 && local->id == id);
}

void Avatar::PlayMovementSounds(float dt, EntityWorld& w) {
  const Vec3 p = placement.position;
  float ground = w.GroundHeight(p.x, p.z, false, nullptr, nullptr, nullptr);
  bool onTerrain = p.y - ground < EntityWorld::kFootReach;
  // On a placed object onGround holds; walking off its edge, the fall ends it.
  bool standing = onTerrain || (onGround && velocity.y > -kLandingSpeed);
  // The fall speed comes from the previous frame, because landing has already set velocity.y back
  // to 1 by now.
  if (standing && !footing.standing && footing.fallSpeed < -kLandingSpeed)
    PlaySound(GameSound::kLand);
  bool swimming = inWater && !standing;
  // Afloat, rising counts as swimming too (sinking does not).
  float speed = (moving ? HorizontalLength(smoothed) : 0) +
                (swimming ? std::max(smoothed.y, 0.0f) : 0);
  if (standing || swimming)
    footing.stride += dt * speed;
  else
    footing.stride = 0;
  // Walking and swimming share one stride: 14 units swum make no stroke, but on reaching the
  // ground they sound a step at once. Resetting to 0 drops any excess, so a frame plays one such
  // sound at most.
  if (footing.stride >= (swimming ? kStrokeLength : kStepLength)) {
    footing.stride = 0;
    if (swimming)
      PlaySound(GameSound::kSwim);
    else
      PlaySound(w.StepSound(p));
  }
  // Stored last, since the landing test above needs the previous frame's values.
  footing.standing = standing;
  footing.fallSpeed = velocity.y;
}
