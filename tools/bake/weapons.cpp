// The player's rifle: its three poses (idle, shooting, reloading) as meshes and
// their animation list, its texture, the aiming cross, and the fire and reload
// sounds as wave files made from seeded noise and decaying tones.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bake.h"
#include "entities/mesh_file.h"
#include "noise.h"
#include "wave.h"

namespace bake {
namespace {

constexpr const char* kFolder = "..\\art\\objects\\weapons\\";
constexpr float kPi = 3.14159265f;

// One box of the rifle; wood parts take the right half of the texture.
struct Part {
  Vec3 min, max;
  bool wood;
  bool magazine;  // drops out while reloading
};

// Model space as the first-person view holds it: the view puts the model's
// origin 3.1 below and 4.3 ahead of the eye, so the muzzle (0.9, 2.0, 3.7)
// lands where the smoke puffs, right of and below the aiming cross.
const Part kParts[] = {
    {{0.85f, 1.93f, 2.00f}, {0.95f, 2.03f, 3.70f}, false, false},  // barrel
    {{0.80f, 1.75f, 1.00f}, {1.00f, 2.10f, 2.10f}, false, false},  // receiver
    {{0.87f, 2.10f, 1.40f}, {0.93f, 2.18f, 1.60f}, false, false},  // sight
    {{0.84f, 1.40f, 1.60f}, {0.96f, 1.75f, 1.90f}, false, true},   // magazine
    {{0.84f, 1.45f, 1.10f}, {0.96f, 1.75f, 1.30f}, true, false},   // grip
    {{0.82f, 1.70f, 0.30f}, {0.98f, 2.02f, 1.00f}, true, false},   // stock
};

// A pose: the whole rifle turned about the grip and shifted; the magazine
// moved on its own.
struct Pose {
  const char* name;
  float pitch, roll;  // radians; positive pitch lifts the muzzle
  Vec3 shift;
  Vec3 magazineShift;
};

const Pose kPoses[] = {
    {"idle", 0, 0, {0, 0, 0}, {0, 0, 0}},
    {"shooting", 0.06f, 0, {0, 0.03f, -0.2f}, {0, 0, 0}},
    {"reloading", -0.3f, 0.35f, {0, -0.25f, 0}, {0, -0.5f, 0.05f}},
};

const Vec3 kPivot{0.9f, 1.75f, 1.2f};
const Vec3 kBore{0.9f, 1.98f, 0.0f};
constexpr float kStout = 1.4f;

Vec3 Turn(Vec3 p, float pitch, float roll) {
  Vec3 d = p - kPivot;
  // Pitch about x (muzzle up for positive angles), then roll about z.
  Vec3 a{d.x, d.y * std::cos(pitch) + d.z * std::sin(pitch),
         -d.y * std::sin(pitch) + d.z * std::cos(pitch)};
  Vec3 b{a.x * std::cos(roll) - a.y * std::sin(roll), a.x * std::sin(roll) + a.y * std::cos(roll),
         a.z};
  return kPivot + b;
}

// Every pose has the same vertices in the same order, so the keyframe shader
// can blend any two of them.
MeshFileSource RifleMesh(const Pose& pose) {
  MeshFileSource::SubMesh sub;
  sub.material = 0;
  // Corners by bits: 1 = +x, 2 = +y, 4 = +z; clockwise seen from outside.
  const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  const Vec3 normals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  for (const Part& part : kParts) {
    int32_t first = int32_t(sub.vertices.size());
    int32_t firstNormal = int32_t(sub.normals.size());
    float u0 = part.wood ? 0.55f : 0.05f, u1 = part.wood ? 0.95f : 0.45f;
    for (int i = 0; i < 8; ++i) {
      Vec3 p{i & 1 ? part.max.x : part.min.x, i & 2 ? part.max.y : part.min.y,
             i & 4 ? part.max.z : part.min.z};
      // Stouter across the bore's line than drawn above, the muzzle kept.
      p.x = kBore.x + kStout * (p.x - kBore.x);
      p.y = kBore.y + kStout * (p.y - kBore.y);
      if (part.magazine) p += pose.magazineShift;
      p = Turn(p, pose.pitch, pose.roll) + pose.shift;
      sub.vertices.push_back({p, i & 4 ? u1 : u0, i & 2 ? 0.1f : 0.9f});
    }
    for (Vec3 n : normals) sub.normals.push_back(Turn(kPivot + n, pose.pitch, pose.roll) - kPivot);
    for (int f = 0; f < 6; ++f) {
      const int* q = faces[f];
      int32_t n = firstNormal + f;
      sub.triangles.push_back({{first + q[0], first + q[1], first + q[2]}, {n, n, n}});
      sub.triangles.push_back({{first + q[0], first + q[2], first + q[3]}, {n, n, n}});
    }
  }
  MeshFileSource source;
  source.subMeshes.push_back(std::move(sub));
  MeshMaterial material;
  material.textureFile = "rifle.png";  // beside the meshes
  source.materials.push_back(material);
  return source;
}

// Blued steel on the left half, walnut on the right.
Image RifleTexture() {
  const int size = 64;
  Image image = MakeImage(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      Rgb c;
      if (x < size / 2) {
        float n = 0.5f + 0.5f * Fbm(x * 0.2f, y * 0.2f, 501, 3);
        c = Mix({38, 42, 50}, {78, 84, 96}, n);
      } else {
        float grain = 0.5f + 0.5f * std::sin(y * 0.9f + 3.0f * Fbm(x * 0.1f, y * 0.05f, 502, 3));
        c = Mix({84, 48, 24}, {132, 82, 44}, grain);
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

std::string AnimationList() {
  // name, mesh, next keyframe, milliseconds of the morph towards the next.
  struct Record {
    const char* name;
    const char* next;
    int milliseconds;
  } records[] = {{"idle", "idle", 1000}, {"shooting", "idle", 120}, {"reloading", "idle", 400}};
  std::string text;
  for (const Record& r : records)
    text += std::string(r.name) + "\n" + kFolder + "rifle_" + r.name + ".s3d\n" + r.next + "\n" +
            std::to_string(r.milliseconds) + "\n";
  return text;
}

}  // namespace

void BakeWeapons(Bundle& out) {
  std::string folder = kFolder;
  for (const Pose& pose : kPoses)
    out.AddFile(folder + "rifle_" + pose.name + ".s3d", EncodeMeshFile(RifleMesh(pose)));
  out.AddFile(folder + "rifle.3da", AnimationList());
  out.AddImage(folder + "rifle.png", RifleTexture());
  Image aimer = Aimer();
  out.AddImage(folder + "aimer_a.png", AlphaMap(aimer));
  out.AddImage(folder + "aimer.png", std::move(aimer));
  out.AddFile("..\\art\\sounds\\rifle_fire.wav", Wave(FireSound()));
  out.AddFile("..\\art\\sounds\\rifle_reload.wav", Wave(ReloadSound()));
}

}  // namespace bake
