// The figures of the levels: the player, the gunmen and the lake's guardian,
// low-poly figures built from tapered tubes on a skeleton (torso, head,
// two-part arms and legs, hands and feet), posed for every keyframe of their
// animation lists, and their textures with a face and clothing. The player
// wears a jacket and a pack, the gunmen a peaked cap, a chest rig and rolled
// sleeves; the guardian is a hunched, horned giant in a scaled hide with iron
// on its chest, shoulders and forearms, and a tail.
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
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

// The joints the parts turn about, in model space: feet at y = 0, facing +z,
// +x to the figure's right (the left side mirrors it). The arms hang straight
// in the rest pose.
struct Skeleton {
  Vec3 hip, neck, shoulder, elbow, wrist, hipJoint, knee;
  float hunch;  // degrees the torso leans forward standing, the head tipped back as much
};

// A person, 7.9 tall to the top of the cap.
const Skeleton kPerson{{0, 3.6f, 0},     {0, 6.3f, 0},    {1.0f, 6.05f, 0}, {1.08f, 4.9f, 0},
                       {1.12f, 3.85f, 0}, {0.42f, 3.6f, 0}, {0.42f, 2.0f, 0}, 0};
// The guardian: broad, long in the arm and stooped; 11 tall to the horns.
const Skeleton kGiant{{0, 4.6f, 0},     {0, 9.0f, 0},     {2.1f, 8.5f, 0}, {2.35f, 6.3f, 0},
                      {2.5f, 4.2f, 0},  {0.95f, 4.6f, 0}, {0.95f, 2.4f, 0}, 22};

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
const UvRect kKitUv{0.75f, 0.5f, 1, 0.75f};  // the pack, the cap's brim or the guardian's shoulder plates
const UvRect kTailUv{0, 0.75f, 0.5f, 0.875f};
const UvRect kBoneUv{0.5f, 0.75f, 0.75f, 0.875f};  // tusks, claws and spines
const UvRect kLoinUv{0.75f, 0.75f, 1, 0.875f};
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
    mesh.Tube(upper, m({1.02f, 6.3f, 0}), m(kPerson.elbow), ahead,
              {{0, 0.22f, 0.22f}, {0.12f, 0.29f, 0.29f}, {0.6f, 0.24f, 0.25f}, {0.92f, 0.2f, 0.2f}},
              8, kUpperArmUv);
    mesh.Tube(fore, m({1.08f, 5.0f, 0}), m(kPerson.wrist), ahead,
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

// The guardian on kGiant's joints: a barrel chest and a thick neck, the head
// carried low and forward with two horns curling up from the temples and two
// tusks, iron domes on the shoulders, heavy forearms and clawed hands, a hide
// apron and a tail.
RiggedMesh Giant() {
  RiggedMesh mesh;
  const Vec3 ahead{0, 0, 1}, up{0, 1, 0};
  mesh.Tube(kTorso, {0, 4.2f, 0}, {0, 9.5f, 0}, ahead,
            {{0, 1.2f, 0.85f}, {0.2f, 1.4f, 1.05f}, {0.45f, 1.55f, 1.05f}, {0.7f, 1.95f, 1.2f},
             {0.88f, 2.0f, 1.05f}, {1, 1.0f, 0.6f}},
            14, kTorsoUv);
  // Spines along the stooped back.
  for (int k = 0; k < 3; ++k) {
    float y = 6.6f + 0.9f * float(k);
    mesh.Tube(kTorso, {0, y, -0.95f}, {0, y + 0.35f, -1.75f + 0.1f * float(k)}, up,
              {{0, 0.16f, 0.28f}, {0.5f, 0.1f, 0.16f}, {1, 0.01f, 0.01f}}, 6, kBoneUv);
  }
  mesh.Tube(kHead, {0, 8.7f, 0}, {0, 9.5f, 0.2f}, ahead, {{0, 0.75f, 0.6f}, {1, 0.6f, 0.5f}},
            10, kNeckUv);
  mesh.Tube(kHead, {0, 9.0f, 0.3f}, {0, 10.6f, 0.3f}, ahead,
            {{0, 0.56f, 0.56f}, {0.18f, 0.8f, 0.76f}, {0.45f, 0.82f, 0.78f}, {0.7f, 0.78f, 0.72f},
             {0.88f, 0.6f, 0.55f}, {1, 0.25f, 0.23f}},
            12, kHeadUv);
  for (bool left : {true, false}) {
    auto m = [left](Vec3 p) { return Mirrored(p, left); };
    int upper = left ? kLeftUpperArm : kRightUpperArm, fore = left ? kLeftForearm : kRightForearm;
    int thigh = left ? kLeftThigh : kRightThigh, shin = left ? kLeftShin : kRightShin;
    // Horns: out from the temples, then up and forward to a point.
    mesh.Tube(kHead, m({0.55f, 10.15f, 0.25f}), m({1.3f, 10.45f, 0.1f}), up,
              {{0, 0.2f, 0.2f}, {1, 0.15f, 0.15f}}, 8, kCapUv);
    mesh.Tube(kHead, m({1.25f, 10.4f, 0.1f}), m({1.6f, 11.3f, 0.55f}), ahead,
              {{0, 0.16f, 0.16f}, {0.6f, 0.1f, 0.1f}, {1, 0.01f, 0.01f}}, 8, kCapUv);
    mesh.Tube(kHead, m({0.34f, 9.3f, 0.85f}), m({0.44f, 9.85f, 1.05f}), up,
              {{0, 0.09f, 0.09f}, {1, 0.01f, 0.01f}}, 6, kBoneUv);
    // Arms, the shoulder under an iron dome and the forearm in a bracer.
    mesh.Tube(upper, m({2.0f, 8.7f, 0}), m(kGiant.elbow), ahead,
              {{0, 0.5f, 0.5f}, {0.15f, 0.68f, 0.66f}, {0.6f, 0.58f, 0.56f}, {0.92f, 0.48f, 0.47f}},
              10, kUpperArmUv);
    mesh.Tube(upper, m({2.15f, 9.35f, 0}), m({2.3f, 7.9f, 0}), ahead,
              {{0, 0.2f, 0.2f}, {0.3f, 0.78f, 0.74f}, {0.75f, 0.95f, 0.9f}, {1, 0.9f, 0.86f}}, 10,
              kKitUv);
    mesh.Tube(fore, m({2.35f, 6.5f, 0}), m(kGiant.wrist), ahead,
              {{0, 0.46f, 0.46f}, {0.2f, 0.55f, 0.55f}, {0.7f, 0.5f, 0.5f}, {1, 0.42f, 0.42f}}, 10,
              kForearmUv);
    mesh.Tube(fore, m({2.5f, 4.35f, 0}), m({2.55f, 3.15f, 0.05f}), ahead,
              {{0, 0.3f, 0.25f}, {0.4f, 0.4f, 0.3f}, {0.85f, 0.34f, 0.22f}, {1, 0.1f, 0.08f}}, 8,
              kHandUv);
    for (int k = 0; k < 3; ++k) {  // claws, curling forward
      float x = 2.55f + 0.18f * float(k - 1);
      mesh.Tube(fore, m({x, 3.3f, 0.12f}), m({x, 2.85f, 0.45f}), up,
                {{0, 0.07f, 0.07f}, {1, 0.01f, 0.01f}}, 5, kBoneUv);
    }
    mesh.Tube(thigh, m({0.95f, 4.9f, 0}), m({0.95f, 2.3f, 0}), ahead,
              {{0, 0.78f, 0.82f}, {0.2f, 0.8f, 0.84f}, {0.75f, 0.62f, 0.64f}, {1, 0.5f, 0.52f}},
              10, kThighUv);
    mesh.Tube(shin, m({0.95f, 2.5f, 0}), m({0.95f, 0.3f, 0}), ahead,
              {{0, 0.5f, 0.52f}, {0.3f, 0.56f, 0.6f}, {0.8f, 0.42f, 0.44f}, {1, 0.45f, 0.46f}}, 10,
              kShinUv);
    mesh.Tube(shin, m({0.95f, 0.26f, -0.45f}), m({0.95f, 0.22f, 1.15f}), up,
              {{0, 0.3f, 0.26f}, {0.3f, 0.44f, 0.3f}, {0.8f, 0.44f, 0.24f}, {1, 0.3f, 0.14f}}, 8,
              kFootUv);
  }
  // The apron hangs from the belt before the thighs; the tail drags behind.
  mesh.Tube(kBody, {0, 4.5f, 1.0f}, {0, 2.6f, 1.25f}, ahead,
            {{0, 0.85f, 0.14f}, {1, 0.7f, 0.1f}}, 8, kLoinUv);
  mesh.Tube(kBody, {0, 4.4f, -0.8f}, {0, 1.6f, -4.2f}, up,
            {{0, 0.6f, 0.55f}, {0.3f, 0.45f, 0.42f}, {0.7f, 0.22f, 0.2f}, {1, 0.03f, 0.03f}}, 8,
            kTailUv);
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
void Arm(const Skeleton& bones, Vec3 wrist, bool left, const Affine& torso,
         std::vector<Affine>& parts) {
  Vec3 shoulder = Mirrored(bones.shoulder, left), elbowAtRest = Mirrored(bones.elbow, left);
  Vec3 wristAtRest = Mirrored(bones.wrist, left);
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

// A wrist target posed for a person, moved onto another skeleton: as far
// out, up from the hips and ahead in proportion to its shoulders.
Vec3 Fitted(const Skeleton& bones, Vec3 p) {
  float across = bones.shoulder.x / kPerson.shoulder.x;
  float up = (bones.shoulder.y - bones.hip.y) / (kPerson.shoulder.y - kPerson.hip.y);
  return {p.x * across, bones.hip.y + (p.y - kPerson.hip.y) * up, p.z * across};
}

std::vector<Affine> Placements(const Skeleton& bones, const Pose& pose) {
  std::vector<Affine> parts(kPartCount);
  float legs = bones.hip.y / kPerson.hip.y;  // kneeling and lying scale with the legs
  Affine body = Joint({0, 0, 0}, pose.fall);
  body.offset.y += (pose.lift - pose.drop) * legs;
  parts[kBody] = body;
  // The stoop straightens out as the body falls, so that the fallen lie flat.
  const float hunch = bones.hunch * (1 - pose.fall / 90);
  parts[kTorso] = Then(Joint(bones.hip, pose.lean - hunch, 0, pose.twist), body);
  parts[kHead] = Then(Joint(bones.neck, pose.nod + hunch), parts[kTorso]);
  Arm(bones, Fitted(bones, pose.leftWrist), true, parts[kTorso], parts);
  Arm(bones, Fitted(bones, pose.rightWrist), false, parts[kTorso], parts);
  for (bool left : {true, false}) {
    Affine thigh =
        Then(Joint(Mirrored(bones.hipJoint, left), left ? pose.leftLeg : pose.rightLeg), body);
    parts[left ? kLeftThigh : kRightThigh] = thigh;
    parts[left ? kLeftShin : kRightShin] =
        Then(Joint(Mirrored(bones.knee, left), -(left ? pose.leftKnee : pose.rightKnee)), thigh);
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

// The guardian's hide: small round scales in offset rows, each its own
// shade of olive and brown, darker between them, mottled over the whole.
Rgb Hide(int x, int y) {
  int row = y / 4, shift = (row & 1) * 2;
  int column = (x + shift) / 4;
  float u = float((x + shift) % 4) - 1.5f, v = float(y % 4) - 1.5f;
  float round = 1 - (u * u + v * v) / 8;  // 1 in a scale's middle, 0 at its rim
  float own = HashUnit(column, row, 1511);
  Rgb base = Mix({104, 110, 70}, {126, 104, 72}, own);
  float mottle = 0.75f + 0.35f * (0.5f + 0.5f * Fbm(x * 0.04f, y * 0.04f, 1512, 3));
  return Scale(base, (0.82f + 0.18f * round) * mottle);
}

// Dark iron, its rivets picked out by where they lie.
Rgb Iron(int x, int y, bool rivet) {
  Rgb c = Scale({84, 86, 92}, 0.9f + 0.2f * (0.5f + 0.5f * Fbm(x * 0.12f, y * 0.12f, 1513, 3)));
  if (Fbm(x * 0.07f, y * 0.07f, 1514, 3) > 0.35f) c = Mix(c, {112, 70, 40}, 0.5f);  // rust
  return rivet ? Rgb{150, 150, 156} : c;
}

Rgb Bone(float along, int x, int y) {
  float ring = 0.88f + 0.12f * std::cos(along * 40.0f);
  return Scale(Mix({214, 202, 172}, {120, 104, 84}, along * along), ring + 0.04f * (HashUnit(x, y, 1515) - 0.5f));
}

Rgb GiantFace(float around, float along, int x, int y) {
  float across = (around - 0.5f) / 0.16f;  // -1..1 over the face
  float side = std::fabs(across);
  Rgb c = Scale(Hide(x, y), 0.9f + 0.15f * std::cos(across * 1.1f));
  if (side > 2.2f) return Scale(c, 0.85f);  // the back of the skull
  if (Within(along, 0.62f, 0.72f) && side < 1.1f) c = Scale(c, 0.6f);  // a heavy brow
  if (Within(along, 0.52f, 0.62f) && Within(side, 0.2f, 0.76f)) {
    float glow = 1 - std::fabs(side - 0.48f) / 0.28f;
    c = Mix({90, 30, 10}, {255, 214, 90}, std::sqrt(std::fmax(glow, 0.0f)));  // eyes like embers
  }
  if (side < 0.2f && Within(along, 0.38f, 0.56f)) c = Scale(c, side > 0.12f ? 0.75f : 1.1f);
  if (Within(along, 0.2f, 0.3f) && side < 0.7f) {
    c = {40, 16, 14};  // the mouth, teeth along its top
    if (along > 0.27f && int(std::fabs(across) * 14) % 2 == 0) c = {200, 190, 160};
  }
  if (Within(side, 1.5f, 1.9f) && Within(along, 0.45f, 0.65f)) c = Scale(c, 0.7f);  // ears
  return c;
}

Image GiantTexture() {
  Image image = MakeImage(kTextureSize, kTextureSize);
  Fill(image, {0, 0, 1, 1}, [](float, float, int x, int y) { return Hide(x, y); });
  Fill(image, kHeadUv, [](float a, float t, int x, int y) { return GiantFace(a, t, x, y); });
  Fill(image, kNeckUv, [](float, float, int x, int y) { return Scale(Hide(x, y), 0.9f); });
  Fill(image, kTorsoUv, [](float a, float t, int x, int y) {
    float front = std::fabs(a - 0.5f);
    if (Within(t, 0.04f, 0.14f)) {  // a leather belt with an iron buckle
      if (front < 0.04f) return Iron(x, y, false);
      return Scale(Rgb{82, 56, 36}, 0.85f + 0.1f * HashUnit(x, y, 1516));
    }
    if (front < 0.24f && Within(t, 0.45f, 0.9f)) {  // the breastplate
      bool rim = front > 0.22f || t > 0.88f || t < 0.47f;
      bool rivet = rim && (x + y) % 6 == 0;
      return Scale(Iron(x, y, rivet), rim ? 0.8f : 1.0f);
    }
    // Straps over the shoulders to the plate.
    if (Within(front, 0.24f, 0.3f) && t > 0.6f) return Rgb{74, 50, 32};
    return Hide(x, y);
  });
  Fill(image, kForearmUv, [](float, float t, int x, int y) {
    if (Within(t, 0.12f, 0.75f)) {
      bool band = std::fabs(t - 0.2f) < 0.04f || std::fabs(t - 0.67f) < 0.04f;
      return Scale(Iron(x, y, false), band ? 1.25f : 1.0f);
    }
    return Hide(x, y);
  });
  Fill(image, kHandUv, [](float, float t, int x, int y) {
    return t > 0.85f ? Bone(1 - t, x, y) : Scale(Hide(x, y), 0.75f);
  });
  Fill(image, kThighUv, [](float a, float t, int x, int y) {
    if (t > 0.7f) return Scale(Rgb{90, 62, 40}, int(a * 24) % 2 ? 0.8f : 1.0f);  // kilt of strips
    return Hide(x, y);
  });
  Fill(image, kShinUv, [](float a, float t, int x, int y) {
    if (std::fabs(a - 0.5f) < 0.16f && Within(t, 0.25f, 0.9f)) return Iron(x, y, false);  // greaves
    return Hide(x, y);
  });
  Fill(image, kFootUv, [](float, float t, int x, int y) {
    return t > 0.88f ? Bone(t - 0.88f, x, y) : Scale(Hide(x, y), 0.7f);
  });
  Fill(image, kCapUv, [](float, float t, int x, int y) { return Bone(t, x, y); });
  Fill(image, kBoneUv, [](float, float t, int x, int y) { return Bone(t * 0.6f, x, y); });
  Fill(image, kKitUv, [](float a, float t, int x, int y) {
    bool rim = t < 0.32f;
    return Scale(Iron(x, y, rim && int(a * 40) % 4 == 0), rim ? 0.8f : 1.05f);
  });
  Fill(image, kLoinUv, [](float a, float t, int x, int y) {
    Rgb c = Scale(Rgb{96, 66, 42}, 0.85f + 0.2f * (0.5f + 0.5f * Fbm(x * 0.1f, y * 0.1f, 1517, 3)));
    if (t < 0.08f || std::fabs(a - 0.5f) < 0.01f) c = Scale(c, 0.6f);  // the hem and a seam
    return c;
  });
  Fill(image, kTailUv, [](float a, float, int x, int y) {
    Rgb c = Hide(x, y);
    return std::fabs(a - 0.5f) > 0.4f ? Scale(c, 0.6f) : c;  // a dark stripe along the top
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

// Each pose of the figure, grown `scale` times about its feet.
void BakeFigure(Bundle& out, const char* name, const RiggedMesh& mesh, const Skeleton& bones,
                Image texture, const char* animationList, float scale = 1) {
  std::string textureFile = std::string(name) + ".png";  // beside the meshes
  auto meshFile = [&](const char* pose) { return std::string(name) + "_" + pose + ".s3d"; };
  for (const Named& pose : Poses()) {
    MeshFileSource posed = mesh.Posed(Placements(bones, pose.pose), textureFile);
    for (auto& sub : posed.subMeshes)
      for (auto& v : sub.vertices) v.position = scale * v.position;
    out.AddFile(kFolder + meshFile(pose.name), EncodeMeshFile(posed));
  }
  out.AddImage(kFolder + textureFile, std::move(texture));
  std::string text;
  for (const Keyframe& k : kKeyframes)
    text += std::string(k.name) + "\n" + kFolder + meshFile(k.pose) + "\n" + k.next + "\n" +
            std::to_string(k.milliseconds) + "\n";
  out.AddFile(kFolder + std::string(animationList), text);
}

}  // namespace

void BakeCharacters(Bundle& out) {
  BakeFigure(out, kGunman.name, Figure(kGunman), kPerson, Texture(kGunman), "anim_terrorist.3da");
  BakeFigure(out, kPlayer.name, Figure(kPlayer), kPerson, Texture(kPlayer), "anim_player.3da");
  // Built on its own joints 11 tall, the guardian stands twice a man's height.
  BakeFigure(out, "guardian", Giant(), kGiant, GiantTexture(), "anim_guardian.3da", 1.5f);
}

}  // namespace bake
