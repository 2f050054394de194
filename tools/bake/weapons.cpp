// The player's rifle and pistol: their poses (at rest, firing, reloading) as
// meshes and their animation lists, their steel and walnut texture, the aiming
// cross, and the fire and reload sounds as wave files made from seeded noise
// and decaying tones.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bake.h"
#include "entities/mesh_file.h"
#include "noise.h"
#include "rig.h"
#include "wave.h"

namespace bake {
namespace {

constexpr const char* kFolder = "..\\art\\objects\\weapons\\";

// The pieces that move on their own.
enum Piece { kFrame, kMagazine, kPieceCount };

// Where steel and walnut lie in the texture: steel on the left half, wood on
// the right.
const UvRect kSteel{0, 0, 0.5f, 0.5f}, kDarkSteel{0, 0.5f, 0.5f, 1};
const UvRect kFore{0.5f, 0, 1, 0.5f}, kStock{0.5f, 0.5f, 1, 1};
const Vec3 kAhead{0, 0, 1}, kUp{0, 1, 0};

// Model space as the first-person view holds it: the view puts the model's
// origin 3.1 below and 4.3 ahead of the eye, so the rifle's muzzle
// (0.9, 2.0, 3.8) lands where the smoke puffs, right of and below the aiming
// cross. The grip is at z = 1.1, where a figure's right hand holds it.
RiggedMesh Rifle() {
  RiggedMesh m;
  const float x = 0.9f, bore = 1.98f;
  // Barrel with a muzzle brake, and the gas tube above it.
  m.Tube(kFrame, {x, bore, 2.3f}, {x, bore, 3.8f}, kUp,
         {{0, 0.05f, 0.05f}, {0.86f, 0.05f, 0.05f}, {0.88f, 0.075f, 0.075f}, {1, 0.075f, 0.075f}},
         10, kSteel);
  m.Tube(kFrame, {x, bore + 0.12f, 2.0f}, {x, bore + 0.12f, 3.0f}, kUp,
         {{0, 0.03f, 0.03f}, {1, 0.03f, 0.03f}}, 6, kSteel);
  // Walnut fore-end round the barrel's root.
  m.Tube(kFrame, {x, bore - 0.02f, 1.95f}, {x, bore - 0.02f, 2.85f}, kUp,
         {{0, 0.11f, 0.13f}, {0.1f, 0.12f, 0.14f}, {0.9f, 0.11f, 0.13f}, {1, 0.09f, 0.1f}}, 10,
         kFore);
  // Receiver, its rounded cover, the sights and the trigger guard.
  m.Box(kFrame, {x - 0.09f, 1.76f, 1.0f}, {x + 0.09f, 2.08f, 2.0f}, kDarkSteel);
  m.Tube(kFrame, {x, 2.08f, 1.02f}, {x, 2.08f, 1.98f}, kUp,
         {{0, 0.06f, 0.03f}, {0.1f, 0.085f, 0.06f}, {0.9f, 0.085f, 0.06f}, {1, 0.06f, 0.03f}}, 8,
         kDarkSteel);
  m.Box(kFrame, {x - 0.02f, 2.05f, 3.05f}, {x + 0.02f, 2.26f, 3.12f}, kDarkSteel);
  m.Box(kFrame, {x - 0.05f, 2.12f, 1.82f}, {x + 0.05f, 2.24f, 1.94f}, kDarkSteel);
  m.Box(kFrame, {x - 0.025f, 1.56f, 1.2f}, {x + 0.025f, 1.6f, 1.5f}, kDarkSteel);
  // A curved magazine ahead of the guard.
  m.Tube(kMagazine, {x, 1.8f, 1.6f}, {x, 1.15f, 1.82f}, kAhead,
         {{0, 0.06f, 0.14f}, {0.4f, 0.06f, 0.15f}, {0.8f, 0.06f, 0.16f}, {1, 0.05f, 0.15f}}, 8,
         kDarkSteel);
  // Pistol grip and stock in walnut, the stock dropping to the shoulder.
  m.Tube(kFrame, {x, 1.8f, 1.2f}, {x, 1.35f, 1.02f}, kAhead,
         {{0, 0.06f, 0.09f}, {0.5f, 0.065f, 0.1f}, {1, 0.06f, 0.09f}}, 8, kStock);
  m.Tube(kFrame, {x, 1.95f, 1.02f}, {x, 1.78f, 0.25f}, kUp,
         {{0, 0.07f, 0.1f}, {0.5f, 0.075f, 0.13f}, {0.9f, 0.08f, 0.16f}, {1, 0.075f, 0.15f}}, 10,
         kStock);
  return m;
}

// The sidearm in the same hold: a short slide over the frame, a grip with
// its magazine in the heel.
RiggedMesh Pistol() {
  RiggedMesh m;
  const float x = 0.9f, bore = 1.98f;
  m.Box(kFrame, {x - 0.07f, bore - 0.06f, 1.55f}, {x + 0.07f, bore + 0.08f, 2.75f}, kDarkSteel);
  m.Tube(kFrame, {x, bore + 0.08f, 1.56f}, {x, bore + 0.08f, 2.74f}, kUp,
         {{0, 0.05f, 0.02f}, {0.1f, 0.07f, 0.04f}, {0.9f, 0.07f, 0.04f}, {1, 0.05f, 0.02f}}, 8,
         kSteel);
  m.Tube(kFrame, {x, bore, 2.7f}, {x, bore, 2.82f}, kUp, {{0, 0.035f, 0.035f}, {1, 0.035f, 0.035f}},
         8, kSteel);
  m.Box(kFrame, {x - 0.06f, bore - 0.16f, 1.65f}, {x + 0.06f, bore - 0.06f, 2.6f}, kDarkSteel);
  m.Box(kFrame, {x - 0.02f, 2.1f, 2.62f}, {x + 0.02f, 2.16f, 2.68f}, kDarkSteel);
  m.Box(kFrame, {x - 0.05f, 2.1f, 1.58f}, {x + 0.05f, 2.16f, 1.64f}, kDarkSteel);
  m.Box(kFrame, {x - 0.02f, 1.66f, 1.85f}, {x + 0.02f, 1.7f, 2.15f}, kDarkSteel);
  m.Tube(kFrame, {x, 1.86f, 1.78f}, {x, 1.3f, 1.58f}, kAhead,
         {{0, 0.065f, 0.11f}, {0.3f, 0.07f, 0.12f}, {0.7f, 0.07f, 0.12f}, {1, 0.065f, 0.11f}}, 8,
         kStock);
  m.Box(kMagazine, {x - 0.05f, 1.22f, 1.5f}, {x + 0.05f, 1.32f, 1.68f}, kDarkSteel);
  return m;
}

// A pose: the whole weapon turned about the grip and shifted; the magazine
// moved on its own.
struct Pose {
  const char* name;
  float pitch, roll;  // degrees; positive pitch lifts the muzzle
  Vec3 shift;
  Vec3 magazineShift;
};

const Pose kPoses[] = {
    {"idle", 0, 0, {0, 0, 0}, {0, 0, 0}},
    {"sway", -0.6f, 0.4f, {0, -0.03f, 0}, {0, 0, 0}},
    {"shooting", 4, 0, {0, 0.03f, -0.22f}, {0, 0, 0}},
    {"reloading", -18, 22, {0, -0.3f, 0}, {0, -0.7f, 0.1f}},
    {"reloaded", -14, 18, {0, -0.25f, 0}, {0, 0, 0}},
};

const Vec3 kPivot{0.9f, 1.75f, 1.2f};

std::vector<Affine> Placements(const Pose& pose) {
  std::vector<Affine> pieces(kPieceCount);
  Affine turn = Joint(kPivot, -pose.pitch, pose.roll);
  turn.offset += pose.shift;
  pieces[kFrame] = turn;
  Affine out;
  out.offset = pose.magazineShift;
  pieces[kMagazine] = Then(out, turn);
  return pieces;
}

// Blued steel on the left half, brushed along the parts; walnut on the
// right, its grain along them.
Image WeaponTexture() {
  const int size = 128;
  Image image = MakeImage(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      Rgb c;
      if (x < size / 2) {
        float brushed = 0.5f + 0.5f * Fbm(x * 0.5f, y * 0.04f, 501, 3);
        float wear = 0.5f + 0.5f * Fbm(x * 0.08f, y * 0.08f, 503, 3);
        c = Mix({30, 33, 40}, {92, 98, 110}, 0.6f * brushed + 0.4f * wear * wear);
        if (y >= size / 2) c = Scale(c, 0.75f);
        // A worn edge catches the light along the top of each part.
        int around = x % (size / 2);
        if (std::abs(around - size / 4) < 2) c = Mix(c, {150, 156, 166}, 0.5f);
      } else {
        float grain = 0.5f + 0.5f * std::sin(x * 1.1f + 4.0f * Fbm(x * 0.05f, y * 0.03f, 502, 3));
        float figure = 0.5f + 0.5f * Fbm(x * 0.15f, y * 0.02f, 504, 2);
        c = Mix({74, 40, 18}, {142, 88, 46}, 0.7f * grain + 0.3f * figure);
      }
      Put(image, x, y, c);
    }
  return image;
}

// A white cross with an open centre; the alpha map keeps only the strokes.
Image Aimer() {
  const int size = 32, centre = 16;
  Image image = MakeImage(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      int dx = std::abs(x - centre), dy = std::abs(y - centre);
      bool stroke = (dx <= 0 && dy >= 4 && dy <= 12) || (dy <= 0 && dx >= 4 && dx <= 12);
      bool dot = dx == 0 && dy == 0;
      Put(image, x, y, {255, 255, 255}, stroke || dot ? 0.9f : 0.0f);
    }
  return image;
}

// A crack of noise over a falling thump, gone in a quarter of a second.
std::vector<float> FireSound() {
  std::vector<float> s(size_t(kRate / 4));
  float low = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    float t = float(i) / kRate;
    low += 0.25f * (Noise(int(i), 601) - low);  // smoothed noise for the body
    float crack = Noise(int(i), 602) * std::exp(-t * 60.0f);
    float thump = std::sin(2 * kPi * (90.0f - 120.0f * t) * t) * std::exp(-t * 18.0f);
    s[i] = 0.55f * crack + 0.6f * low * std::exp(-t * 14.0f) + 0.5f * thump;
  }
  return s;
}

// The magazine out, the new one in, the bolt back and forward: four clicks
// over a short slide.
std::vector<float> ReloadSound() {
  std::vector<float> s(size_t(kRate * 7 / 10));
  const float clicks[] = {0.02f, 0.30f, 0.52f, 0.60f};
  for (size_t i = 0; i < s.size(); ++i) {
    float t = float(i) / kRate;
    float v = 0;
    for (float at : clicks) {
      if (t < at) continue;
      float d = t - at;
      v += Noise(int(i), 611) * std::exp(-d * 400.0f) +
           0.4f * std::sin(2 * kPi * 2400.0f * d) * std::exp(-d * 250.0f);
    }
    if (t > 0.36f && t < 0.5f) v += 0.12f * Noise(int(i), 612) * std::sin(kPi * (t - 0.36f) / 0.14f);
    s[i] = 0.8f * v;
  }
  return s;
}

// Name, pose, next keyframe, milliseconds of the morph towards it. A shot
// kicks and springs back; a reload drops the magazine and brings the weapon
// up again; at rest the weapon sways a little.
struct Keyframe {
  const char* name;
  const char* pose;
  const char* next;
  int milliseconds;
};

const Keyframe kKeyframes[] = {
    {"idle", "idle", "sway", 1000},          {"sway", "sway", "idle", 1400},
    {"shooting", "shooting", "recoil", 120}, {"recoil", "idle", "idle", 120},
    {"reloading", "reloading", "reloaded", 400}, {"reloaded", "reloaded", "ready", 300},
    {"ready", "idle", "idle", 350},
};

void BakeWeapon(Bundle& out, const char* name, const RiggedMesh& mesh) {
  std::string folder = kFolder, texture = "weapons.png";  // beside the meshes
  auto meshFile = [&](const char* pose) { return folder + name + "_" + pose + ".s3d"; };
  for (const Pose& pose : kPoses)
    out.AddFile(meshFile(pose.name), EncodeMeshFile(mesh.Posed(Placements(pose), texture)));
  std::string text;
  for (const Keyframe& k : kKeyframes)
    text += std::string(k.name) + "\n" + meshFile(k.pose) + "\n" + k.next + "\n" +
            std::to_string(k.milliseconds) + "\n";
  out.AddFile(folder + name + ".3da", text);
}

}  // namespace

void BakeWeapons(Bundle& out) {
  std::string folder = kFolder;
  BakeWeapon(out, "rifle", Rifle());
  BakeWeapon(out, "pistol", Pistol());
  out.AddImage(folder + "weapons.png", WeaponTexture());
  Image aimer = Aimer();
  out.AddImage(folder + "aimer_a.png", AlphaMap(aimer));
  out.AddImage(folder + "aimer.png", std::move(aimer));
  out.AddFile("..\\art\\sounds\\rifle_fire.wav", Wave(FireSound()));
  out.AddFile("..\\art\\sounds\\rifle_reload.wav", Wave(ReloadSound()));
}

}  // namespace bake
