/*
 * Runs one weapon: its settings from an INI file, its firing and reloading, its shots and smoke,
 * and its drawing in the world, in a figure's hand and on the player's screen. Act starts a shot
 * or a reload and sets the timer; Update counts it down, moves rounds into the clip and drives the
 * particles. The presentation flag, set in Load, picks the side for the holding position, the
 * first-person model and the counters alike. Model, sounds, textures and particles are optional,
 * so their absence is tested where they are used.
 */
#include "entities/weapon.h"

#include <algorithm>
#include <cmath>

#include "entities/camera.h"
#include "entities/entity_world.h"
#include "entities/mesh_manager.h"
#include "input/clock.h"
#include "render/graphics_device.h"
#include "files/ini_file.h"
#include "audio/sound.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kHoldAngle = 30 * kDegreesToRadians;
constexpr PackedColor kWhite = 0xFFFFFFFFu;
constexpr PackedColor kRed = 0xFFFF0000u;
constexpr std::string_view kHudFace = "Lucida Console";
constexpr int kHudSize = 16;
// How far a dead holder's weapon drops (view units) and tips (radians).
constexpr float kLowerDrop = 4.0f;
constexpr float kLowerTip = 0.8f;

}  // namespace

int Weapon::Load(GraphicsDevice* newDevice, EntityWorld* newWorld, MeshManager* newMeshManager,
                 SoundBank* sound, const std::string& path) {
  auto integer = [&](const char* key) { return IniFile::ReadInt(path, "weapon", key, 0); };
  auto number = [&](const char* key) {
    return static_cast<float>(IniFile::ReadNumber(path, "weapon", key));
  };
  auto str = [&](const char* key) { return IniFile::ReadString(path, "weapon", key); };

  device = newDevice;
  world = newWorld;
  meshManager = newMeshManager;

  ammo = integer("ammo");
  maxClip = integer("max_clip_ammo");
  maxAmmo = integer("max_ammo");
  fireDelay = number("rate_of_fire");
  reloadTime = number("reload_time");
  projectileSpeed = number("projectile_speed");
  // Decided once from the ammo in the file: anything but 0 puts the weapon on the right, 0 on the
  // left. Using up the ammo later does not change sides.
  presentation = ammo != 0;

  // Without a model the weapon is not seen at all: a beast's breath or claws.
  std::string animations = str("animation_file");
  if (IniFile::Found(animations) && device && meshManager)
    model.Load(*device, *meshManager, animations);

  // -1 stands for no sound or texture; resetting first keeps a second Load from inheriting the
  // earlier ones.
  fireSound = reloadSound = -1;
  hitMarker = lowered = 0;
  figureHitsSeen = 0;
  if (sound) {
    std::string fire = str("fire_sound"), reload = str("reload_sound");
    if (IniFile::Found(fire)) fireSound = sound->FindOrLoad(fire);
    if (IniFile::Found(reload)) reloadSound = sound->FindOrLoad(reload);
  }
  aimerTexture = glossTexture = -1;
  if (device) {
    std::string aimer = str("aimer"), aimerAlpha = str("aimer_a"), gloss = str("glossmap");
    if (IniFile::Found(aimer))
      aimerTexture =
          device->Textures().FindOrLoad(aimer, IniFile::Found(aimerAlpha) ? aimerAlpha : "");
    if (IniFile::Found(gloss)) glossTexture = device->Textures().FindOrLoad(gloss);
  }

  // The weapon starts with a full clip, which is not taken out of ammo.
  clip = maxClip;
  ReadCollectible(path);
  state = kReady;
  timer = 0;
  smoke.reset();
  projectiles.reset();
  if (world) {
    smoke = world->LoadParticles(device, kSmokeFile);
    std::string particles = str("particles");
    if (IniFile::Found(particles)) projectiles = world->LoadParticles(device, particles);
  }
  return 0;
}

void Weapon::SetPlacement(const Placement& p) {
  placement = p;
  // Takes the holder's placement and moves the weapon kHoldDistance away, 30 degrees to one side
  // of the yaw. At yaw 0 on the right that adds 0.5 of the distance to x and 0.87 to z. Height and
  // angles stay the holder's.
  float angle = p.yaw + (presentation ? kHoldAngle : -kHoldAngle);
  placement.position.x += kHoldDistance * std::sin(angle);
  placement.position.z += kHoldDistance * std::cos(angle);
}

void Weapon::Aim(Vec3 direction) {
  // Otherwise Update would replace this velocity with one taken from yaw and pitch.
  freeAim = false;
  if (projectiles) projectiles->SetInitialVelocity(projectileSpeed * Normalize(direction));
}

void Weapon::Update(float dt, EntityWorld&) {
  if (smoke) smoke->Update(dt);
  // The timer counts milliseconds while dt is in seconds. It must fall below zero to end a state:
  // a delay of 100 with frames of 0.05 s goes 50, 0, -50 and ends on the third frame.
  timer -= 1000 * dt;
  if (timer < 0) {
    if (state == kReloading && ammo > 0) {
      // Rounds move when the reload ends, not when it starts. With a clip of 5 out of 12 and 30 in
      // reserve, 7 move and 23 remain; with only 4 in reserve the clip ends at 9.
      int n = std::min(maxClip - clip, ammo);
      clip += n;
      ammo -= n;
    }
    state = kReady;
    timer = 0;
  }
  if (projectiles) {
    if (freeAim) {
      float y = placement.yaw, p = placement.pitch;
      // Unit direction from yaw and pitch, scaled by the speed: both at 0 give +z, and a positive
      // pitch points down.
      projectiles->SetInitialVelocity(
          projectileSpeed * Vec3{std::cos(p) * std::sin(y), -std::sin(p), std::cos(p) * std::cos(y)});
    }
    // Target choice and emitter are set before the particles' Update so that they apply to this
    // frame's step.
    projectiles->SetIncludeAvatar(hitsAvatar);
    projectiles->SetEmitter(placement.position);
    projectiles->Update(dt);
    hitMarker = std::max(hitMarker - dt, 0.0f);
    // FigureHits is a running total, so a difference from the last seen value means a new hit. The
    // marker is reduced first, which gives a new hit its full time.
    if (projectiles->FigureHits() != figureHitsSeen) {
      figureHitsSeen = projectiles->FigureHits();
      hitMarker = kHitMarkerTime;
    }
  }
  model.Advance(dt);
  // Nobody else keeps a weapon's bounds current, and the shots move them.
  UpdateBounds();
}

void Weapon::UpdateBounds() {
  model.BoundsAt(placement.position, box, sphere);
  if (projectiles && projectiles->LiveCount() > 0) {
    BoundingBox shots = projectiles->LiveBox();
    box.min = {std::min(box.min.x, shots.min.x), std::min(box.min.y, shots.min.y),
               std::min(box.min.z, shots.min.z)};
    box.max = {std::max(box.max.x, shots.max.x), std::max(box.max.y, shots.max.y),
               std::max(box.max.z, shots.max.z)};
    // The sphere reaches the farthest corner of the shots' box.
    Vec3 corners[2] = {shots.min, shots.max};
    // Taking x, y and z each from either end gives 2 * 2 * 2 = 8 corners. The centre stays where
    // the model put it; only the radius grows.
    for (Vec3 cx : corners)
      for (Vec3 cy : corners)
        for (Vec3 cz : corners)
          sphere.radius = std::max(sphere.radius, Length(Vec3{cx.x, cy.y, cz.z} - sphere.centre));
  }
  light.position = placement.position;
}

bool Weapon::IsVisible(GraphicsDevice& dev, const FrameTimer& frameTimer, bool once) {
  return CountThisFrame(frameTimer, once) && model.IsVisible(dev, placement.position);
}

void Weapon::Draw(GraphicsDevice& dev, MeshManager&, Camera*, const FrameTimer&) {
  // A held weapon is drawn by its holder or the HUD instead, but its shots are registered in both
  // cases.
  if (!Holder()) model.Draw(dev, PlacementMatrix(placement));
  if (projectiles && world) world->RegisterParticles(projectiles.get(), this);
}

void Weapon::DrawInHand(GraphicsDevice& dev, const Placement& held) {
  model.Draw(dev, PlacementMatrix(held));
}

void Weapon::Act(int type, float, float, float time) {
  if (type == kReload) {
    // Only a running reload blocks another. A cooldown does not, which lets the shot below start a
    // reload straight away.
    if (state == kReloading) return;
    model.SetNext("reloading", 3.0f);
    state = kReloading;
    timer = reloadTime;
    PlaySound(reloadSound);
    return;
  }
  if (type != kFire) return;
  if (state == kCoolingDown || state == kReloading) return;
  // Refuses to fire only when clip and reserve are both empty.
  if (ammo <= 0 && clip <= 0) return;
  state = kCoolingDown;
  timer = fireDelay;
  PlaySound(fireSound);
  model.SetNext("shooting", 0.06f);
  if (smoke) smoke->Emit(10, false);
  if (projectiles) projectiles->Emit(1, false);
  clip -= 1;
  if (clip <= 0 && ammo > 0) {
    clip = 0;
    // Emptying the clip reloads at once, and the reload time replaces the cooldown just set.
    // Firing the last round of a 12-round clip with 20 in reserve leaves, after the reload, 12 in
    // the clip and 8 in reserve. Without a reserve the clip simply stays empty.
    Act(kReload, 0, 0, time);
  }
}

void Weapon::DrawHud(GraphicsDevice& dev, Camera* camera) {
  // From the next Update on, the shots of a weapon whose HUD is drawn no longer test the local
  // avatar.
  hitsAvatar = false;
  if (!camera) return;
  RenderBackend& b = dev.Backend();
  const int width = dev.DisplayWidth(), height = dev.DisplayHeight();
  dev.SetWorldTransform(Mat4{});
  b.SetRenderState(RenderState::FogEnable, 0);
  const Mat4 view = camera->ViewMatrix(-10);
  // Kept so that the last line can put it back; the steps between switch the view several times.
  const Mat4 savedView = b.GetTransform(TransformType::View);
  dev.SetViewTransform(view, false);

  b.SetRenderState(RenderState::CullMode, uint32_t(CullMode::CounterClockwise));
  if (glossTexture >= 0) {
    // The reflection turns with the view.
    dev.Textures().ApplyBlendMode(10, false);
    dev.SetTextureByIndex(glossTexture, 1);
    b.SetTransform(TextureTransformOf(1),
                   b.GetTransform(TextureTransformOf(1)) *
                       RotationYawPitchRoll(camera->yaw, camera->pitch, camera->roll));
  }

  // The model sits at a fixed spot of the view: in front, low, to the side
  // of the holding hand; lowered, it drops below the view and tips forward.
  // From outside (third person) the figure holds it and only the counters
  // and the cross are drawn here.
  const bool firstPerson = camera->mode == Camera::kFirstPerson;
  Mat4 hand;
  // The inverse contains the inverse of the view, which cancels against the view when drawing and
  // leaves a constant offset. It also flips the signs: on the right the model sits 0.1 to the
  // right, 3.1 down and 4.3 ahead. Fully lowered it is 7.1 down.
  Inverse(view * Translation(presentation ? -0.1f : 0.1f, 3.1f + kLowerDrop * lowered, -4.3f) *
              RotationX(-kLowerTip * lowered),
          hand);
  dev.SetWorldTransform(hand);
  // Saved and restored around the model, which is drawn with coordinate set 0.
  uint32_t texCoords = b.GetTextureStageState(0, StageState::TexCoordIndex);
  b.SetTextureStageState(0, StageState::TexCoordIndex, 0);
  if (firstPerson) model.Draw(dev, hand);
  b.SetTextureStageState(0, StageState::TexCoordIndex, texCoords);
  dev.SetWorldTransform(Mat4{});

  // The smoke's offset is a spot in front of the eye, so it is drawn in eye
  // space whichever side the weapon is held on.
  if (smoke && firstPerson) {
    smoke->SetDrawOffset(presentation ? Vec3{1.0f, -1.1f, 8.0f} : Vec3{-1.0f, -1.2f, 9.0f});
    dev.SetViewTransform(Mat4{}, false);
    smoke->Draw(dev, *camera);
    dev.SetViewTransform(view, false);
  }
  if (showAmmo) {
    const float s = dev.InterfaceScale();
    // The clip is white with the reserve in red 45 scaled units to its right. On an 800 wide
    // screen at scale 1 they start at 695 and 740, or at 15 and 60 on the left.
    float x = presentation ? float(width) - 105 * s : 15 * s;
    float xAmmo = presentation ? float(width) - 60 * s : 60 * s;
    float y = float(height) - 32 * s;
    dev.PrintText(kHudFace, kHudSize, x, y, false, kWhite, std::to_string(clip));
    dev.PrintText(kHudFace, kHudSize, xAmmo, y, false, kRed, std::to_string(ammo));
  }

  dev.Textures().ApplyBlendMode(0, false);
  if (showAmmo && aimerTexture >= 0) {
    const TextureEntry* aimer = dev.Textures().Get(aimerTexture);
    int w = aimer ? aimer->width : 0, h = aimer ? aimer->height : 0;
    b.SetRenderState(RenderState::FogEnable, 0);
    // Centred at the texture's own size: a 32 by 32 cross on 800 by 600 covers 384 to 416 and 284
    // to 316. The hit marker uses the full size as its half extent and so is twice as large, 368
    // to 432 across.
    dev.DrawScreenRect(width / 2 - w / 2, height / 2 - h / 2, width / 2 + w / 2,
                       height / 2 + h / 2, aimerTexture, false, 255);
    // The hit marker: the cross again, larger, while it lasts.
    if (hitMarker > 0)
      dev.DrawScreenRect(width / 2 - w, height / 2 - h, width / 2 + w, height / 2 + h,
                         aimerTexture, true, 255);
  }
  dev.SetViewTransform(savedView, false);
}
