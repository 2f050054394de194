// A gun: its model, a clip and a reserve of rounds, a fire delay and a reload
// time, fire and reload sounds, a smoke puff and the projectile particles that
// do the damage. It lies in the level as a placed object or is carried by an
// avatar or a character, which hand it fire and reload through Act and move it
// with SetPlacement every frame.
//
// For holders: Act(kFire) shoots, Act(kReload) reloads; Aim(direction) points
// the shots somewhere else than straight ahead; clip and ammo say what is left.
#pragma once

#include <memory>
#include <string>

#include "entities/animated_model.h"
#include "entities/entity.h"
#include "entities/particle_effect.h"

class Weapon : public Entity {
 public:
  // Act types.
  static constexpr int kFire = 0;
  static constexpr int kReload = 2;
  // States.
  static constexpr int kCoolingDown = 0;
  static constexpr int kReady = 1;
  static constexpr int kReloading = 2;

  static constexpr std::string_view kSmokeFile = "..\\art\\objects\\weapons\\smoke.ini";
  // How far beside its holder's hand the weapon rides.
  static constexpr float kHoldDistance = 1.6f;

  Weapon() { category = kCategoryPlaced; }

  int Load(GraphicsDevice* device, EntityWorld* world, MeshManager* meshManager, SoundBank* sound,
           const std::string& path) override;
  // The holder's placement; the weapon rides 1.6 units beside it, 30 degrees
  // off the heading (right with the first-person layout, left without).
  void SetPlacement(const Placement& p) override;
  // Shots fly along direction from now on instead of the weapon's heading.
  void Aim(Vec3 direction);
  void Update(float dt, EntityWorld& world) override;
  // The model's bounds at the position, grown around the flying shots.
  void UpdateBounds() override;
  bool IsVisible(GraphicsDevice& device, const FrameTimer& timer, bool once) override;
  // Draws the model only when nobody holds it; the shots always.
  // The model where the holder's hand placed it: in a figure's hands, seen
  // from outside.
  void DrawInHand(GraphicsDevice& device);
  void Draw(GraphicsDevice& device, MeshManager& meshManager, Camera* camera,
            const FrameTimer& timer) override;
  void Act(int type, float a, float b, float time) override;
  // The first-person weapon, the smoke at its muzzle, the rounds in the clip
  // (white) and in reserve (red), and the aiming cross.
  void DrawHud(GraphicsDevice& device, Camera* camera) override;

  int ammo = 0;
  int clip = 0;
  GraphicsDevice* device = nullptr;
  int maxClip = 0;
  int maxAmmo = 0;  // read and kept: no rule limits the reserve
  float fireDelay = 0;  // milliseconds
  float reloadTime = 0;  // milliseconds
  float projectileSpeed = 0;  // units per second
  AnimatedModel model;
  // SoundBank slots, played through the world: the local avatar's weapon is
  // heard as the listener's own, any other where it is.
  int fireSound = -1, reloadSound = -1;
  int aimerTexture = -1, glossTexture = -1;
  int state = kReady;
  float timer = 0;  // milliseconds left in the state
  std::unique_ptr<ParticleEffect> smoke;
  std::unique_ptr<ParticleEffect> projectiles;  // none: the weapon only makes noise
  bool freeAim = true;
  bool hitsAvatar = true;
  bool presentation = false;
  bool showAmmo = true;
  // 0 in hand, 1 lowered out of sight (its holder is dead); set by the holder.
  float lowered = 0;
  // Seconds left of the hit marker at the aiming cross: a shot of this weapon
  // struck a figure.
  float hitMarker = 0;
  static constexpr float kHitMarkerTime = 0.25f;

 private:
  int figureHitsSeen = 0;  // the projectiles' count of figures struck, as last seen
};
