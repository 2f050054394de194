// The figures of the levels: one blocky soldier built from eight boxes (torso,
// head, cap, two arms, the rifle in the right hand, two legs) posed for every
// keyframe of its animation list, and its colour strip texture. Every pose is
// the same boxes moved, so any two keyframes morph into each other. (Carried
// weapons are not drawn, so the rifle is part of the figure.)
#include <cmath>
#include <string>
#include <vector>

#include "bake.h"
#include "entities/mesh_file.h"
#include "math/math3d.h"

namespace bake {
namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
const char* const kFolder = "..\\art\\characters\\";
const char* const kTexture = "terrorist.png";  // beside the meshes

// Colour strips of the texture, top to bottom; a box takes one strip whole.
enum Strip { kSkin, kShirt, kTrousers, kBlack, kStripCount };
constexpr int kTextureSize = 64;

Image StripTexture() {
  const Rgb colours[kStripCount] = {
      {196, 150, 118},  // skin
      {92, 104, 64},    // olive shirt
      {70, 62, 52},     // dark trousers
      {30, 30, 32},     // boots, hair and rifle
  };
  Image image = MakeImage(kTextureSize, kTextureSize);
  const int strip = kTextureSize / kStripCount;
  for (int y = 0; y < kTextureSize; ++y)
    for (int x = 0; x < kTextureSize; ++x) {
      // A faint weave so that the cloth is not flat colour.
      float weave = 1.0f + 0.06f * float(((x ^ y) & 3) - 1.5f) / 1.5f;
      Put(image, x, y, Scale(colours[y / strip], weave));
    }
  return image;
}

// A rotation and a translation: p' = rotation(p) + offset.
struct Affine {
  Vec3 column[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vec3 offset;

  Vec3 Turn(Vec3 v) const { return v.x * column[0] + v.y * column[1] + v.z * column[2]; }
  Vec3 Apply(Vec3 p) const { return Turn(p) + offset; }
};

// First a, then b.
Affine Then(const Affine& a, const Affine& b) {
  Affine r;
  for (int i = 0; i < 3; ++i) r.column[i] = b.Turn(a.column[i]);
  r.offset = b.Apply(a.offset);
  return r;
}

// Turns about a pivot: swing (about x) brings a hanging limb forward (+z) for
// positive degrees; roll (about z) brings it towards +x.
Affine Joint(Vec3 pivot, float swingDegrees, float rollDegrees = 0) {
  float a = swingDegrees * kRadiansPerDegree, b = rollDegrees * kRadiansPerDegree;
  Affine swing;
  swing.column[1] = {0, std::cos(a), -std::sin(a)};
  swing.column[2] = {0, std::sin(a), std::cos(a)};
  Affine roll;
  roll.column[0] = {std::cos(b), -std::sin(b), 0};
  roll.column[1] = {std::sin(b), std::cos(b), 0};
  Affine turn = Then(swing, roll);
  // Move the pivot to the origin, turn, move back.
  turn.offset = pivot - turn.Turn(pivot);
  return turn;
}

struct Limb {
  float swing = 0, roll = 0;
};

// The angles of one keyframe, degrees.
struct Pose {
  float lean = 0;  // torso about the hips; negative leans forward
  float nod = 0;   // head; positive tips it back
  Limb leftArm, rightArm;
  float leftLeg = 0, rightLeg = 0;
  float fall = 0;  // the whole body about the feet, backwards
  float lift = 0;  // raised off the ground once fallen
};

struct Box {
  Vec3 min, max;
  Strip strip;
};

// Model space: feet at y = 0, facing +z, +x to the figure's right; 7.9 tall.
const Vec3 kHip{0, 3.6f, 0}, kNeck{0, 6.3f, 0};
const Vec3 kLeftShoulder{-1.05f, 6.1f, 0}, kRightShoulder{1.05f, 6.1f, 0};
const Vec3 kLeftHip{-0.42f, 3.6f, 0}, kRightHip{0.42f, 3.6f, 0};

void AddBox(MeshFileSource::SubMesh& sub, const Box& box, const Affine& place) {
  const int strip = int(box.strip);
  const float strips = float(kStripCount);
  const float v0 = (strip + 0.25f) / strips, v1 = (strip + 0.75f) / strips;
  const Vec3 lo = box.min, hi = box.max;
  // Each face: its normal and its corners clockwise seen from outside, as the
  // game's left-handed meshes are wound.
  struct Face {
    Vec3 normal;
    Vec3 corner[4];
  };
  const Face faces[6] = {
      {{1, 0, 0}, {{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}}},
      {{-1, 0, 0}, {{lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}}},
      {{0, 1, 0}, {{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}}},
      {{0, -1, 0}, {{lo.x, lo.y, hi.z}, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}}},
      {{0, 0, 1}, {{hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}}},
      {{0, 0, -1}, {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}}},
  };
  const float us[4] = {0.1f, 0.1f, 0.9f, 0.9f}, vs[4] = {v1, v0, v0, v1};
  for (const Face& face : faces) {
    int32_t first = int32_t(sub.vertices.size());
    int32_t normal = int32_t(sub.normals.size());
    sub.normals.push_back(Normalize(place.Turn(face.normal)));
    for (int i = 0; i < 4; ++i) sub.vertices.push_back({place.Apply(face.corner[i]), us[i], vs[i]});
    sub.triangles.push_back({{first, first + 1, first + 2}, {normal, normal, normal}});
    sub.triangles.push_back({{first, first + 2, first + 3}, {normal, normal, normal}});
  }
}

MeshFileSource Figure(const Pose& pose) {
  Affine body = Joint({0, 0, 0}, pose.fall);
  body.offset.y += pose.lift;
  Affine torso = Then(Joint(kHip, pose.lean), body);
  Affine leftArm = Then(Joint(kLeftShoulder, pose.leftArm.swing, pose.leftArm.roll), torso);
  Affine rightArm = Then(Joint(kRightShoulder, pose.rightArm.swing, pose.rightArm.roll), torso);

  MeshFileSource::SubMesh sub;
  sub.material = 0;
  AddBox(sub, {{-0.85f, 3.6f, -0.45f}, {0.85f, 6.3f, 0.45f}, kShirt}, torso);
  AddBox(sub, {{-0.45f, 6.4f, -0.45f}, {0.45f, 7.4f, 0.45f}, kSkin},
         Then(Joint(kNeck, pose.nod), torso));
  AddBox(sub, {{-0.5f, 7.4f, -0.5f}, {0.5f, 7.9f, 0.5f}, kBlack},  // cap
         Then(Joint(kNeck, pose.nod), torso));
  AddBox(sub, {{-1.3f, 3.8f, -0.22f}, {-0.85f, 6.2f, 0.22f}, kShirt}, leftArm);
  AddBox(sub, {{0.85f, 3.8f, -0.22f}, {1.3f, 6.2f, 0.22f}, kShirt}, rightArm);
  // The rifle runs on from the right hand along the arm, so a raised arm aims it.
  AddBox(sub, {{0.98f, 1.9f, 0.1f}, {1.16f, 3.9f, 0.4f}, kBlack}, rightArm);
  AddBox(sub, {{-0.78f, 0.0f, -0.35f}, {-0.08f, 3.6f, 0.35f}, kTrousers},
         Then(Joint(kLeftHip, pose.leftLeg), body));
  AddBox(sub, {{0.08f, 0.0f, -0.35f}, {0.78f, 3.6f, 0.35f}, kTrousers},
         Then(Joint(kRightHip, pose.rightLeg), body));

  MeshFileSource source;
  source.subMeshes.push_back(std::move(sub));
  MeshMaterial material;
  material.textureFile = kTexture;
  source.materials.push_back(material);
  return source;
}

struct Keyframe {
  const char* name;
  const char* mesh;  // file name in the folder
  const char* next;
  int milliseconds;
};

std::string AnimationList(const std::vector<Keyframe>& keyframes) {
  std::string text;
  for (const Keyframe& k : keyframes)
    text += std::string(k.name) + "\n" + kFolder + k.mesh + "\n" + k.next + "\n" +
            std::to_string(k.milliseconds) + "\n";
  return text;
}

void BakeSoldier(Bundle& out) {
  struct Named {
    const char* mesh;
    Pose pose;
  };
  Pose idle1, idle2, run1, run2, shooting, recoil, injured, dead;
  idle1.leftArm = {4, -5};
  idle1.rightArm = {10, 5};
  idle2 = idle1;
  idle2.leftArm = {8, -7};
  idle2.rightArm = {14, 7};
  idle2.nod = -4;
  run1.lean = -12;
  run1.leftArm = {-35, -6};
  run1.rightArm = {40, 4};
  run1.leftLeg = 35;
  run1.rightLeg = -35;
  run2 = run1;
  run2.leftArm = {35, -6};
  run2.rightArm = {-20, 4};
  run2.leftLeg = -35;
  run2.rightLeg = 35;
  shooting.leftArm = {78, 24};
  shooting.rightArm = {88, 0};
  shooting.leftLeg = 12;
  shooting.rightLeg = -8;
  recoil = shooting;
  recoil.lean = 4;
  recoil.leftArm = {72, 24};
  recoil.rightArm = {80, 0};
  injured.lean = 18;
  injured.nod = 20;
  injured.leftArm = {-15, -35};
  injured.rightArm = {-15, 35};
  injured.leftLeg = 10;
  injured.rightLeg = -6;
  dead.fall = 90;
  dead.lift = 0.5f;
  dead.nod = 10;
  dead.leftArm = {0, -70};
  dead.rightArm = {0, 70};
  dead.leftLeg = 6;
  dead.rightLeg = -6;

  const Named meshes[] = {
      {"terrorist_idle1.s3d", idle1},       {"terrorist_idle2.s3d", idle2},
      {"terrorist_run1.s3d", run1},         {"terrorist_run2.s3d", run2},
      {"terrorist_shooting.s3d", shooting}, {"terrorist_recoil.s3d", recoil},
      {"terrorist_injured.s3d", injured},   {"terrorist_dead.s3d", dead},
  };
  for (const Named& m : meshes) out.AddFile(kFolder + std::string(m.mesh), EncodeMeshFile(Figure(m.pose)));
  out.AddImage(kFolder + std::string(kTexture), StripTexture());

  // Keyframe 0 is where every model starts: breathing on the spot. A wound
  // is held half a second, then the figure raises its rifle again; the dead
  // stay down.
  out.AddFile("..\\art\\characters\\anim_terrorist.3da",
              AnimationList({
                  {"idle1", "terrorist_idle1.s3d", "idle2", 1200},
                  {"idle2", "terrorist_idle2.s3d", "idle1", 1200},
                  {"run1", "terrorist_run1.s3d", "run2", 300},
                  {"run2", "terrorist_run2.s3d", "run1", 300},
                  {"shooting", "terrorist_shooting.s3d", "recoil", 120},
                  {"recoil", "terrorist_recoil.s3d", "shooting", 250},
                  {"injured", "terrorist_injured.s3d", "recover", 100},
                  {"recover", "terrorist_injured.s3d", "shooting", 500},
                  {"dead", "terrorist_dead.s3d", "dead", 1000},
              }));
}

}  // namespace

void BakeCharacters(Bundle& out) {
  BakeSoldier(out);
}

}  // namespace bake
