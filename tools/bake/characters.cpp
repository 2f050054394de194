// The figures of the levels: the player and the gunmen, low-poly people built
// from tapered tubes on a skeleton (torso, head, two-part arms and legs, hands
// and feet), posed for every keyframe of their animation lists, and their
// textures with a face and clothing. The player wears a jacket and a pack,
// the gunmen a peaked cap, a chest rig and rolled sleeves.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bake.h"
#include "noise.h"
#include "rig.h"

namespace bake {
namespace {

const char* const kFolder = "..\\art\\characters\\";

// The parts that move on their own.
enum Part {
  kBody,  // hips and everything hung from them
  kTorso,
  kHead,
  kLeftUpperArm,
  kLeftForearm,
  kRightUpperArm,
  kRightForearm,
  kLeftThigh,
  kLeftShin,
  kRightThigh,
  kRightShin,
  kPartCount
};

// Model space: feet at y = 0, facing +z, +x to the figure's right; 7.9 tall
// to the top of the cap. The arms hang straight in the rest pose.
const Vec3 kHip{0, 3.6f, 0}, kNeck{0, 6.3f, 0};
const Vec3 kShoulder{1.0f, 6.05f, 0}, kElbow{1.08f, 4.9f, 0}, kWrist{1.12f, 3.85f, 0};
const Vec3 kHipJoint{0.42f, 3.6f, 0}, kKnee{0.42f, 2.0f, 0};

Vec3 Mirrored(Vec3 p, bool left) { return left ? Vec3{-p.x, p.y, p.z} : p; }

// Where each piece of clothing or skin lies in the 256 x 256 texture.
const UvRect kHeadUv{0, 0, 0.5f, 0.25f};
const UvRect kTorsoUv{0.5f, 0, 1, 0.375f};
const UvRect kUpperArmUv{0, 0.25f, 0.25f, 0.375f};
const UvRect kForearmUv{0.25f, 0.25f, 0.375f, 0.375f};
const UvRect kHandUv{0.375f, 0.25f, 0.5f, 0.375f};
const UvRect kNeckUv{0.375f, 0.375f, 0.5f, 0.5f};
const UvRect kThighUv{0, 0.5f, 0.5f, 0.625f};
const UvRect kShinUv{0, 0.625f, 0.5f, 0.75f};
const UvRect kFootUv{0.5f, 0.5f, 0.75f, 0.625f};
const UvRect kCapUv{0.5f, 0.625f, 0.75f, 0.75f};
const UvRect kKitUv{0.75f, 0.5f, 1, 0.75f};  // the pack or the cap's brim
constexpr int kTextureSize = 256;

struct Look {
  const char* name;  // of the files
  Rgb skin, hair, shirt, vest, trousers, boots;
  bool cap;  // the gunmen's cap; the player carries a pack instead
  uint32_t seed;
};

const Look kGunman{"terrorist",     {188, 140, 104}, {34, 26, 20},  {96, 106, 66},
                   {58, 64, 40},    {76, 70, 54},    {30, 28, 26},  true, 1501};
const Look kPlayer{"player",       {206, 160, 128}, {92, 62, 36},  {62, 78, 104},
                   {44, 52, 64},    {140, 124, 92},  {52, 40, 30},  false, 1502};

RiggedMesh Figure(const Look& look) {
  RiggedMesh mesh;
  const Vec3 ahead{0, 0, 1};
  mesh.Tube(kTorso, {0, 3.45f, 0}, {0, 6.4f, 0}, ahead,
            {{0, 0.8f, 0.42f}, {0.15f, 0.84f, 0.44f}, {0.4f, 0.82f, 0.42f}, {0.65f, 0.9f, 0.48f},
             {0.85f, 0.95f, 0.47f}, {0.96f, 0.58f, 0.34f}},
            12, kTorsoUv);
  mesh.Tube(kHead, {0, 6.2f, 0}, {0, 6.75f, 0}, ahead, {{0, 0.2f, 0.21f}, {1, 0.19f, 0.2f}}, 8,
            kNeckUv);
  mesh.Tube(kHead, {0, 6.55f, 0.02f}, {0, 7.68f, 0}, ahead,
            {{0, 0.2f, 0.22f}, {0.12f, 0.3f, 0.35f}, {0.35f, 0.37f, 0.43f}, {0.6f, 0.4f, 0.45f},
             {0.8f, 0.38f, 0.41f}, {0.95f, 0.24f, 0.27f}},
            12, kHeadUv);
  if (look.cap) {
    mesh.Tube(kHead, {0, 7.42f, 0}, {0, 7.9f, -0.02f}, ahead,
              {{0, 0.43f, 0.47f}, {0.6f, 0.42f, 0.45f}, {0.92f, 0.3f, 0.33f}}, 12, kCapUv);
    mesh.Box(kHead, {-0.3f, 7.44f, 0.3f}, {0.3f, 7.5f, 0.78f}, kKitUv);
  } else {
    mesh.Box(kTorso, {-0.6f, 4.5f, -0.95f}, {0.6f, 6.1f, -0.4f}, kKitUv);
  }
  for (bool left : {true, false}) {
    auto m = [left](Vec3 p) { return Mirrored(p, left); };
    int upper = left ? kLeftUpperArm : kRightUpperArm, fore = left ? kLeftForearm : kRightForearm;
    int thigh = left ? kLeftThigh : kRightThigh, shin = left ? kLeftShin : kRightShin;
    mesh.Tube(upper, m({1.02f, 6.3f, 0}), m(kElbow), ahead,
              {{0, 0.22f, 0.22f}, {0.12f, 0.29f, 0.29f}, {0.6f, 0.24f, 0.25f}, {0.92f, 0.2f, 0.2f}},
              8, kUpperArmUv);
    mesh.Tube(fore, m({1.08f, 5.0f, 0}), m(kWrist), ahead,
              {{0, 0.2f, 0.2f}, {0.15f, 0.22f, 0.23f}, {0.7f, 0.17f, 0.18f}, {1, 0.14f, 0.15f}}, 8,
              kForearmUv);
    mesh.Tube(fore, m({1.12f, 3.92f, 0}), m({1.13f, 3.3f, 0.02f}), ahead,
              {{0, 0.12f, 0.11f}, {0.4f, 0.16f, 0.12f}, {0.85f, 0.13f, 0.1f}}, 6, kHandUv);
    mesh.Tube(thigh, m({0.42f, 3.78f, 0}), m({0.42f, 1.95f, 0}), ahead,
              {{0, 0.36f, 0.38f}, {0.2f, 0.37f, 0.38f}, {0.75f, 0.3f, 0.31f}, {1, 0.26f, 0.27f}}, 8,
              kThighUv);
    mesh.Tube(shin, m({0.42f, 2.1f, 0}), m({0.42f, 0.25f, 0}), ahead,
              {{0, 0.27f, 0.28f}, {0.3f, 0.27f, 0.3f}, {0.8f, 0.2f, 0.21f}, {1, 0.21f, 0.22f}}, 8,
              kShinUv);
    // The foot runs forward, its sole on the ground; the top of the boot in
    // the middle of its rectangle.
    mesh.Tube(shin, m({0.42f, 0.2f, -0.28f}), m({0.42f, 0.18f, 0.8f}), {0, 1, 0},
              {{0, 0.19f, 0.2f}, {0.3f, 0.2f, 0.2f}, {0.8f, 0.18f, 0.15f}, {1, 0.15f, 0.12f}}, 8,
              kFootUv);
  }
  return mesh;
}

// The angles of one keyframe, degrees, and where the wrists are, in the
// torso's own frame (they move with it).
struct Pose {
  float lean = 0;   // torso about the hips; negative leans forward
  float twist = 0;  // torso about the spine
  float nod = 0;    // head; positive tips it back
  Vec3 leftWrist{-1.12f, 3.85f, 0}, rightWrist{1.12f, 3.85f, 0};
  float leftLeg = 0, rightLeg = 0;    // forward at the hip
  float leftKnee = 0, rightKnee = 0;  // bent back
  float fall = 0;  // the whole body about the feet, backwards
  float drop = 0;  // lowered, as when kneeling
  float lift = 0;  // raised off the ground once fallen
};

// The upper arm and the forearm that bring the wrist to the target, the elbow
// bent outwards and down.
void Arm(Vec3 wrist, bool left, const Affine& torso, std::vector<Affine>& parts) {
  Vec3 shoulder = Mirrored(kShoulder, left), elbowAtRest = Mirrored(kElbow, left);
  Vec3 wristAtRest = Mirrored(kWrist, left);
  float upper = Length(elbowAtRest - shoulder), fore = Length(wristAtRest - elbowAtRest);
  Vec3 reach = wrist - shoulder;
  float d = std::fmin(std::fmax(Length(reach), std::fabs(upper - fore) + 0.01f), upper + fore - 0.01f);
  Vec3 along = Normalize(reach);
  Vec3 bend = Mirrored({0.6f, -1, -0.3f}, left);
  bend = Normalize(bend - Dot(bend, along) * along);
  float a = (upper * upper - fore * fore + d * d) / (2 * d);
  Vec3 elbow = shoulder + a * along + std::sqrt(std::fmax(upper * upper - a * a, 0.0f)) * bend;
  Vec3 hand = shoulder + d * along;
  parts[left ? kLeftUpperArm : kRightUpperArm] =
      Then(Aligning(shoulder, elbowAtRest - shoulder, shoulder, elbow - shoulder), torso);
  parts[left ? kLeftForearm : kRightForearm] =
      Then(Aligning(elbowAtRest, wristAtRest - elbowAtRest, elbow, hand - elbow), torso);
}

std::vector<Affine> Placements(const Pose& pose) {
  std::vector<Affine> parts(kPartCount);
  Affine body = Joint({0, 0, 0}, pose.fall);
  body.offset.y += pose.lift - pose.drop;
  parts[kBody] = body;
  parts[kTorso] = Then(Joint(kHip, pose.lean, 0, pose.twist), body);
  parts[kHead] = Then(Joint(kNeck, pose.nod), parts[kTorso]);
  Arm(pose.leftWrist, true, parts[kTorso], parts);
  Arm(pose.rightWrist, false, parts[kTorso], parts);
  for (bool left : {true, false}) {
    Affine thigh = Then(Joint(Mirrored(kHipJoint, left), left ? pose.leftLeg : pose.rightLeg), body);
    parts[left ? kLeftThigh : kRightThigh] = thigh;
    parts[left ? kLeftShin : kRightShin] =
        Then(Joint(Mirrored(kKnee, left), -(left ? pose.leftKnee : pose.rightKnee)), thigh);
  }
  return parts;
}

// Both hands on the rifle, which the game draws at the right shoulder
// pointing ahead: the right at the grip, the left under the fore-end.
Pose Holding() {
  Pose p;
  p.rightWrist = {1.35f, 5.5f, 1.6f};
  p.leftWrist = {0.5f, 5.65f, 2.1f};
  return p;
}

struct Named {
  const char* name;
  Pose pose;
};

std::vector<Named> Poses() {
  Pose idle1 = Holding(), idle2 = idle1;
  idle2.lean = -2;
  idle2.nod = -3;
  idle2.rightWrist.y -= 0.06f;
  idle2.leftWrist.y -= 0.08f;

  Pose walk1 = Holding(), walk2;
  walk1.lean = -4;
  walk1.leftLeg = 22;
  walk1.rightLeg = -18;
  walk1.rightKnee = 25;
  walk1.leftKnee = 8;
  walk2 = walk1;
  walk2.leftLeg = -18;
  walk2.rightLeg = 22;
  walk2.leftKnee = 25;
  walk2.rightKnee = 8;

  Pose run1 = Holding(), run2;
  run1.lean = -12;
  run1.rightWrist = {1.3f, 5.3f, 1.5f};
  run1.leftWrist = {0.45f, 5.4f, 1.9f};
  run1.leftLeg = 38;
  run1.leftKnee = 20;
  run1.rightLeg = -30;
  run1.rightKnee = 65;
  run2 = run1;
  run2.leftLeg = -30;
  run2.leftKnee = 65;
  run2.rightLeg = 38;
  run2.rightKnee = 20;

  Pose aim = Holding();
  aim.lean = -3;
  aim.nod = -6;
  aim.rightWrist = {1.3f, 5.85f, 1.8f};
  aim.leftWrist = {0.55f, 5.95f, 2.5f};
  aim.leftLeg = 12;
  aim.rightLeg = -8;
  aim.rightKnee = 6;
  Pose recoil = aim;
  recoil.lean = 3;
  recoil.nod = 2;
  recoil.rightWrist.z -= 0.25f;
  recoil.leftWrist.z -= 0.25f;
  recoil.rightWrist.y += 0.1f;
  recoil.leftWrist.y += 0.15f;

  Pose injured;
  injured.lean = 10;
  injured.nod = 15;
  injured.twist = -15;
  injured.leftWrist = {-1.9f, 4.3f, 0.6f};
  injured.rightWrist = {0.3f, 5.0f, 0.9f};  // clutching the chest
  injured.leftLeg = 10;
  injured.rightLeg = -6;
  injured.rightKnee = 15;

  // Death: down on the knees first, then over backwards.
  Pose dead;
  dead.drop = 1.65f;
  dead.lean = -22;
  dead.nod = -25;
  dead.leftLeg = dead.rightLeg = 8;
  dead.leftKnee = dead.rightKnee = 88;
  dead.leftWrist = {-0.9f, 3.9f, 1.1f};
  dead.rightWrist = {0.9f, 3.9f, 1.1f};
  Pose fallen;
  fallen.fall = 90;
  fallen.lift = 0.5f;
  fallen.nod = 12;
  fallen.twist = 10;
  fallen.leftWrist = {-2.2f, 5.4f, 0.4f};
  fallen.rightWrist = {2.1f, 4.6f, 0.8f};
  fallen.leftLeg = 8;
  fallen.rightLeg = -4;
  fallen.leftKnee = 30;
  return {{"idle1", idle1},   {"idle2", idle2},       {"walk1", walk1}, {"walk2", walk2},
          {"run1", run1},     {"run2", run2},         {"aim", aim},     {"recoil", recoil},
          {"injured", injured}, {"dead", dead},       {"fallen", fallen}};
}

// Paints a rectangle of the texture by where each texel lies on its part:
// around (0 at the back, 0.5 the front) and along (0 at the start, 1 the end).
template <typename Paint>
void Fill(Image& image, UvRect r, Paint paint) {
  int x0 = int(r.u0 * kTextureSize), x1 = int(r.u1 * kTextureSize);
  int y0 = int(r.v0 * kTextureSize), y1 = int(r.v1 * kTextureSize);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      float around = (x + 0.5f - x0) / float(x1 - x0), along = 1 - (y + 0.5f - y0) / float(y1 - y0);
      Put(image, x, y, paint(around, along, x, y));
    }
}

// Cloth: a weave and soft folds.
Rgb Cloth(Rgb c, int x, int y, uint32_t seed) {
  float weave = 1.0f + 0.05f * float(((x ^ y) & 3) - 1.5f) / 1.5f;
  float folds = 0.9f + 0.2f * (0.5f + 0.5f * Fbm(x * 0.08f, y * 0.05f, seed, 3));
  return Scale(c, weave * folds);
}

bool Within(float v, float lo, float hi) { return v >= lo && v <= hi; }

Rgb Face(const Look& look, float around, float along) {
  float across = (around - 0.5f) / 0.16f;  // -1..1 over the face
  float side = std::fabs(across);
  Rgb skin = Scale(look.skin, 0.92f + 0.08f * std::cos(across * 1.2f));
  Rgb c = skin;
  if (side > 1.9f && along > 0.3f) c = look.hair;  // the back of the head
  if (along > 0.74f + 0.04f * side) c = look.hair;
  if (Within(along, 0.64f, 0.68f) && Within(side, 0.18f, 0.68f)) c = Mix(skin, look.hair, 0.85f);
  if (Within(along, 0.56f, 0.62f) && Within(side, 0.22f, 0.62f)) {
    c = {236, 232, 224};
    if (std::fabs(side - 0.42f) < 0.1f) c = {52, 40, 30};
  }
  if (side < 0.12f && Within(along, 0.38f, 0.56f)) c = Scale(skin, side > 0.07f ? 0.82f : 1.06f);
  if (Within(along, 0.36f, 0.39f) && side < 0.16f) c = Scale(skin, 0.78f);
  if (Within(along, 0.25f, 0.3f) && side < 0.32f) c = {128, 60, 54};
  if (Within(side, 1.4f, 1.7f) && Within(along, 0.42f, 0.62f)) c = Scale(skin, 0.8f);  // ears
  // The gunmen go unshaven.
  if (look.cap && along < 0.34f && side < 1.5f && !(Within(along, 0.25f, 0.3f) && side < 0.32f))
    c = Mix(c, look.hair, 0.35f);
  return c;
}

Rgb Torso(const Look& look, float around, float along, int x, int y) {
  float front = std::fabs(around - 0.5f);  // 0 at the middle of the chest
  Rgb c = Cloth(look.shirt, x, y, look.seed);
  if (along < 0.12f && along > 0.04f) return {34, 30, 26};  // belt
  if (look.cap) {
    // A chest rig with three pouches.
    if (front < 0.2f && Within(along, 0.42f, 0.8f)) {
      c = Cloth(look.vest, x, y, look.seed + 1);
      if (Within(along, 0.46f, 0.62f) && std::fmod(front, 0.07f) > 0.01f) c = Scale(c, 1.15f);
    }
  } else {
    if (front < 0.006f && along > 0.12f) c = {170, 170, 176};  // the zip
    if (along > 0.9f) c = Scale(c, 0.8f);                      // collar
    // The pack's straps over the shoulders.
    if (Within(front, 0.1f, 0.15f) && along > 0.35f) c = Cloth(look.vest, x, y, look.seed + 1);
  }
  return c;
}

Image Texture(const Look& look) {
  Image image = MakeImage(kTextureSize, kTextureSize);
  const uint32_t seed = look.seed;
  Fill(image, {0, 0, 1, 1}, [&](float, float, int x, int y) { return Cloth(look.vest, x, y, seed); });
  Fill(image, kHeadUv, [&](float a, float t, int, int) { return Face(look, a, t); });
  Fill(image, kTorsoUv, [&](float a, float t, int x, int y) { return Torso(look, a, t, x, y); });
  Fill(image, kUpperArmUv, [&](float, float, int x, int y) { return Cloth(look.shirt, x, y, seed); });
  Fill(image, kForearmUv, [&](float, float t, int x, int y) {
    if (look.cap) return t > 0.72f ? Scale(look.shirt, 1.1f) : look.skin;  // rolled up
    return t < 0.12f ? Scale(look.shirt, 0.75f) : Cloth(look.shirt, x, y, seed);
  });
  Fill(image, kHandUv, [&](float, float, int, int) {
    return look.cap ? Scale(look.skin, 0.95f) : Rgb{40, 36, 32};  // gloves
  });
  Fill(image, kNeckUv, [&](float, float t, int, int) {
    return t > 0.7f && !look.cap ? Scale(look.shirt, 0.8f) : Scale(look.skin, 0.9f);
  });
  Fill(image, kThighUv, [&](float, float, int x, int y) {
    Rgb c = Cloth(look.trousers, x, y, seed + 2);
    // The gunmen's trousers are mottled.
    if (look.cap && Fbm(x * 0.09f, y * 0.09f, seed + 3, 3) > 0.25f) c = Scale(c, 0.7f);
    return c;
  });
  Fill(image, kShinUv, [&](float a, float t, int x, int y) {
    if (t > 0.62f) {
      Rgb c = Cloth(look.trousers, x, y, seed + 2);
      if (look.cap && Fbm(x * 0.09f, y * 0.09f, seed + 3, 3) > 0.25f) c = Scale(c, 0.7f);
      if (!look.cap && t > 0.85f && std::fabs(a - 0.5f) < 0.18f) c = {48, 48, 50};  // knee pad
      return c;
    }
    return Scale(look.boots, t > 0.58f ? 0.7f : 1.0f);
  });
  Fill(image, kFootUv, [&](float, float t, int, int) {
    return Scale(look.boots, t > 0.9f ? 1.2f : 0.9f + 0.1f * t);
  });
  Fill(image, kCapUv, [&](float, float t, int x, int y) { return Cloth(Scale(look.hair, t < 0.15f ? 0.8f : 1.1f), x, y, seed); });
  Fill(image, kKitUv, [&](float a, float t, int x, int y) {
    Rgb c = Cloth(look.cap ? look.hair : look.vest, x, y, seed + 4);
    if (!look.cap && (std::fabs(t - 0.5f) < 0.02f || a < 0.04f || a > 0.96f)) c = Scale(c, 0.6f);
    return c;
  });
  return image;
}

struct Keyframe {
  const char* name;
  const char* pose;  // of the mesh file
  const char* next;
  int milliseconds;  // of the morph towards this keyframe
};

// Keyframe 0 is where every model starts: breathing on the spot. A wound is
// held half a second, then the figure raises its rifle again; the dying go
// down on their knees, fall back and stay down.
const Keyframe kKeyframes[] = {
    {"idle1", "idle1", "idle2", 1200},     {"idle2", "idle2", "idle1", 1200},
    {"idle", "idle1", "idle2", 300},       {"walk1", "walk1", "walk2", 450},
    {"walk2", "walk2", "walk1", 450},      {"run1", "run1", "run2", 300},
    {"run2", "run2", "run1", 300},         {"aim", "aim", "aim", 300},
    {"shooting", "aim", "recoil", 120},    {"recoil", "recoil", "shooting", 250},
    {"injured", "injured", "recover", 100}, {"recover", "injured", "shooting", 500},
    {"dead", "dead", "fallen", 400},       {"fallen", "fallen", "fallen", 500},
};

void BakeFigure(Bundle& out, const Look& look, const char* animationList) {
  RiggedMesh mesh = Figure(look);
  std::string texture = std::string(look.name) + ".png";  // beside the meshes
  auto meshFile = [&](const char* pose) { return std::string(look.name) + "_" + pose + ".s3d"; };
  for (const Named& pose : Poses())
    out.AddFile(kFolder + meshFile(pose.name), EncodeMeshFile(mesh.Posed(Placements(pose.pose), texture)));
  out.AddImage(kFolder + texture, Texture(look));
  std::string text;
  for (const Keyframe& k : kKeyframes)
    text += std::string(k.name) + "\n" + kFolder + meshFile(k.pose) + "\n" + k.next + "\n" +
            std::to_string(k.milliseconds) + "\n";
  out.AddFile(kFolder + std::string(animationList), text);
}

}  // namespace

void BakeCharacters(Bundle& out) {
  BakeFigure(out, kGunman, "anim_terrorist.3da");
  BakeFigure(out, kPlayer, "anim_player.3da");
}

}  // namespace bake
