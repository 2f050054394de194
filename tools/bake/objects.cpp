// Trees' bark and leaves, and the decorations of the levels: boulders, a
// crate, a camp fire, the crystals to collect and the supplies (boxes of
// rounds, medical kits), as "S3D1" meshes with their textures beside them.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bake.h"
#include "entities/mesh_file.h"
#include "noise.h"

namespace bake {

namespace {


// Bark: dark furrows running up the trunk, tiling both ways.
Image Bark(Rgb dark, Rgb light, uint32_t seed) {
  const int size = 128;
  Image image = MakeImage(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float s = 8.0f / size;
      float furrow = RidgedFbm((x + 0.5f) * s, (y + 0.5f) * s * 0.25f, seed, 4, 0.5f, 8, 2);
      float grain = Fbm((x + 0.5f) * s * 4, (y + 0.5f) * s * 4, seed + 1, 2, 0.5f, 32, 32);
      Rgb c = Mix(dark, light, Clamp01(0.2f + 0.9f * (1.0f - furrow) + 0.15f * grain));
      c = Scale(c, 1.0f + 0.1f * (HashUnit(x, y, seed + 2) - 0.5f));
      Put(image, x, y, c);
    }
  }
  return image;
}

struct FoliageLook {
  Rgb dark, light;
  int blobs;        // leaves on the card
  float length;     // of one leaf, in card widths
  float width;      // of one leaf, as a share of its length
  uint32_t seed;
};

// A spray of leaves on a transparent card. The card hangs from its v = 1
// edge (the branch's end), so the leaves fan out towards v = 0.
Image Foliage(const FoliageLook& look) {
  const int size = 128;
  Image image = MakeImage(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) Put(image, x, y, look.dark, 0.0f);
  for (int i = 0; i < look.blobs; ++i) {
    float cx = 0.12f + 0.76f * HashUnit(i, 1, look.seed);
    float cy = 0.08f + 0.8f * HashUnit(i, 2, look.seed);
    float angle = kPi * (HashUnit(i, 3, look.seed) - 0.5f);
    float shade = HashUnit(i, 4, look.seed);
    float len = look.length * (0.7f + 0.6f * HashUnit(i, 5, look.seed));
    float ca = std::cos(angle), sa = std::sin(angle);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        float px = (x + 0.5f) / size - cx, py = (y + 0.5f) / size - cy;
        float a = (px * ca + py * sa) / len, b = (-px * sa + py * ca) / (len * look.width);
        // A leaf: pointed at both ends, widest in the middle.
        float t = a + 0.5f;
        if (t < 0 || t > 1) continue;
        float half = std::sin(t * kPi) * 0.5f;
        if (std::fabs(b) > half) continue;
        float vein = Smoothstep(0.0f, 0.08f, std::fabs(b));
        Rgb c = Mix(look.dark, look.light, Clamp01(0.25f + 0.6f * shade + 0.3f * (1.0f - t)));
        Put(image, x, y, Scale(c, 0.85f + 0.15f * vein), 1.0f);
      }
    }
  }
  return image;
}

// Grey-brown stone with lichen.
Image Stone(uint32_t seed) {
  const int size = 128;
  Image image = MakeImage(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float s = 6.0f / size;
      float base = 0.5f + 0.5f * Fbm((x + 0.5f) * s, (y + 0.5f) * s, seed, 5, 0.55f, 6, 6);
      float crack = RidgedFbm((x + 0.5f) * s, (y + 0.5f) * s, seed + 1, 3, 0.5f, 6, 6);
      float lichen = Fbm((x + 0.5f) * s * 2, (y + 0.5f) * s * 2, seed + 2, 3, 0.5f, 12, 12);
      Rgb c = Mix({92, 86, 80}, {176, 168, 156}, base);
      c = Mix(c, {60, 56, 52}, 0.6f * Smoothstep(0.8f, 0.95f, crack));
      c = Mix(c, {120, 132, 82}, 0.5f * Smoothstep(0.25f, 0.6f, lichen));
      Put(image, x, y, Scale(c, 1.0f + 0.12f * (HashUnit(x, y, seed + 3) - 0.5f)));
    }
  }
  return image;
}

// Planks with a frame: the face of a wooden crate.
Image CrateFace() {
  const int size = 128;
  Image image = MakeImage(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int plank = y / 32;
      float grain = Fbm(x / 40.0f + plank * 3.1f, y / 3.0f, 700 + plank, 3);
      Rgb c = Mix({120, 80, 44}, {182, 132, 80}, Clamp01(0.55f + 0.5f * grain));
      bool seam = y % 32 < 2;
      bool frame = x < 12 || x >= size - 12 || y < 12 || y >= size - 12;
      bool brace = std::abs(x - y) < 8;
      if (frame || brace) c = Mix({100, 64, 34}, {150, 104, 60}, Clamp01(0.5f + 0.5f * grain));
      if (seam && !frame) c = Scale(c, 0.45f);
      if ((x == 12 || x == size - 13 || y == 12 || y == size - 13)) c = Scale(c, 0.6f);
      // Nails at the frame's corners.
      for (int nx : {6, size - 7})
        for (int ny : {6, size - 7})
          if ((x - nx) * (x - nx) + (y - ny) * (y - ny) < 6) c = {70, 70, 74};
      Put(image, x, y, c);
    }
  }
  return image;
}

// Cold blue light caught in glass: bright at the top, deep at the foot.
Image CrystalSkin() {
  const int size = 64;
  Image image = MakeImage(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float t = float(y) / (size - 1);
      float sparkle = Fbm(x / 6.0f, y / 6.0f, 800, 2);
      Rgb c = Mix({200, 250, 255}, {30, 90, 200}, t);
      Put(image, x, y, Scale(c, 1.0f + 0.25f * sparkle));
    }
  }
  return image;
}

// Charred wood and fire-blackened stones of the camp fire.
Image FireSkin() {
  const int size = 64;
  Image image = MakeImage(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float n = 0.5f + 0.5f * Fbm(x / 8.0f, y / 8.0f, 900, 4);
      Rgb c = y < size / 2 ? Mix({40, 26, 18}, {110, 70, 40}, n)     // logs
                           : Mix({60, 58, 56}, {140, 134, 128}, n);  // stones
      if (y < size / 2 && n > 0.72f) c = Mix(c, {255, 120, 30}, (n - 0.72f) * 3.0f);  // embers
      Put(image, x, y, c);
    }
  }
  return image;
}

// Olive-green sheet metal with a yellow band and stencilled bars: a box of
// rounds that stands out against grass and sandstone.
Image AmmoFace() {
  const int size = 64;
  Image image = MakeImage(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float n = Fbm(x / 10.0f, y / 10.0f, 1800, 3);
      Rgb c = Scale({78, 92, 46}, 1.0f + 0.15f * n);
      if (y >= 10 && y < 20) c = {222, 186, 40};                      // the band
      if (y >= 30 && y < 50 && x % 12 >= 3 && x % 12 < 8) c = {40, 40, 30};  // rounds
      if (x < 3 || x >= size - 3 || y < 3 || y >= size - 3) c = Scale(c, 0.55f);
      Put(image, x, y, c);
    }
  }
  return image;
}

// White canvas with a red cross.
Image MedkitFace() {
  const int size = 64;
  Image image = MakeImage(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float n = Fbm(x / 6.0f, y / 6.0f, 1900, 2);
      Rgb c = Scale({236, 232, 222}, 1.0f + 0.06f * n);
      const bool across = std::abs(y - 32) < 7 && std::abs(x - 32) < 20;
      const bool down = std::abs(x - 32) < 7 && std::abs(y - 32) < 20;
      if (across || down) c = {200, 30, 30};
      if (x < 3 || x >= size - 3 || y < 3 || y >= size - 3) c = Scale(c, 0.7f);
      Put(image, x, y, c);
    }
  }
  return image;
}

// Builds one sub-mesh; every vertex carries its own normal.
class MeshBuilder {
 public:
  int Vertex(Vec3 p, Vec3 n, float u, float v) {
    sub.vertices.push_back({p, u, v});
    sub.normals.push_back(Normalize(n));
    return int(sub.vertices.size()) - 1;
  }
  // Clockwise seen from the side the normals face.
  void Triangle(int a, int b, int c) { sub.triangles.push_back({{a, b, c}, {a, b, c}}); }
  void Quad(int a, int b, int c, int d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }
  MeshFileSource::SubMesh Take(int material) {
    sub.material = material;
    return std::move(sub);
  }

 private:
  MeshFileSource::SubMesh sub;
};

std::string OneMesh(MeshFileSource::SubMesh sub, const std::string& texture) {
  MeshFileSource source;
  source.subMeshes.push_back(std::move(sub));
  MeshMaterial m;
  m.textureFile = texture;
  source.materials.push_back(m);
  return EncodeMeshFile(source);
}

// A lumpy boulder: a sphere of rings pushed in and out by noise, squashed,
// its foot sunk a little into the ground.
std::string Boulder(float radius, float squash, uint32_t seed) {
  MeshBuilder mesh;
  const int rings = 8, segments = 12;
  std::vector<int> index;
  for (int r = 0; r <= rings; ++r) {
    float theta = kPi * r / rings;
    for (int s = 0; s <= segments; ++s) {
      float phi = 2 * kPi * s / segments;
      Vec3 dir{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
      float lump = 1.0f + 0.28f * Fbm(dir.x * 1.6f + 5, dir.y * 1.6f + dir.z * 1.3f, seed, 3);
      if (s == segments) lump = 1.0f + 0.28f * Fbm(1.6f + 5, dir.y * 1.6f + dir.z * 1.3f, seed, 3);
      Vec3 p{dir.x * radius * lump, (dir.y * squash + 0.35f) * radius * lump, dir.z * radius * lump};
      index.push_back(mesh.Vertex(p, {dir.x, dir.y / squash, dir.z}, 2.0f * s / segments,
                                  float(r) / rings));
    }
  }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      int a = index[r * (segments + 1) + s], b = index[r * (segments + 1) + s + 1];
      int c = index[(r + 1) * (segments + 1) + s + 1], d = index[(r + 1) * (segments + 1) + s];
      mesh.Quad(a, b, c, d);
    }
  return OneMesh(mesh.Take(0), "stone.png");
}

// A box standing on the ground, with the whole texture on every face.
void AddBox(MeshBuilder& mesh, Vec3 lo, Vec3 hi, float v0 = 0, float v1 = 1) {
  const Vec3 n[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  const float uv[4][2] = {{0, v1}, {0, v0}, {1, v0}, {1, v1}};
  for (int f = 0; f < 6; ++f) {
    int v[4];
    for (int k = 0; k < 4; ++k) {
      int i = faces[f][k];
      Vec3 p{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
      v[k] = mesh.Vertex(p, n[f], uv[k][0], uv[k][1]);
    }
    mesh.Quad(v[0], v[1], v[2], v[3]);
  }
}

std::string Crate(float side) {
  MeshBuilder mesh;
  AddBox(mesh, {-side / 2, 0, -side / 2}, {side / 2, side, side / 2});
  return OneMesh(mesh.Take(0), "crate.png");
}

// A box standing on the ground with one texture on every face.
std::string SupplyBox(Vec3 size, const std::string& texture) {
  MeshBuilder mesh;
  AddBox(mesh, {-size.x / 2, 0, -size.z / 2}, {size.x / 2, size.y, size.z / 2});
  return OneMesh(mesh.Take(0), texture);
}

// A tall six-sided crystal with a pointed top, on a shorter point below.
std::string Crystal(float radius, float height) {
  MeshBuilder mesh;
  const int sides = 6;
  const float foot = 0.3f * height, waist = 0.72f * height;
  for (int i = 0; i < sides; ++i) {
    float a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides;
    Vec3 p0{radius * std::cos(a0), 0, radius * std::sin(a0)};
    Vec3 p1{radius * std::cos(a1), 0, radius * std::sin(a1)};
    Vec3 mid = Normalize(p0 + p1);
    Vec3 top{0, height, 0}, bottom{0, 0, 0};
    Vec3 q0{p0.x, waist, p0.z}, q1{p1.x, waist, p1.z}, f0{p0.x, foot, p0.z}, f1{p1.x, foot, p1.z};
    // Tip, side and foot facets, clockwise from outside.
    int t = mesh.Vertex(top, mid + Vec3{0, 0.6f, 0}, 0.5f, 0);
    int a = mesh.Vertex(q0, mid + Vec3{0, 0.6f, 0}, 0, 0.3f);
    int b = mesh.Vertex(q1, mid + Vec3{0, 0.6f, 0}, 1, 0.3f);
    mesh.Triangle(t, b, a);
    int s0 = mesh.Vertex(q0, mid, 0, 0.3f), s1 = mesh.Vertex(q1, mid, 1, 0.3f);
    int s2 = mesh.Vertex(f1, mid, 1, 0.8f), s3 = mesh.Vertex(f0, mid, 0, 0.8f);
    mesh.Quad(s0, s1, s2, s3);
    int g0 = mesh.Vertex(f0, mid - Vec3{0, 0.6f, 0}, 0, 0.8f);
    int g1 = mesh.Vertex(f1, mid - Vec3{0, 0.6f, 0}, 1, 0.8f);
    int g = mesh.Vertex(bottom, mid - Vec3{0, 0.6f, 0}, 0.5f, 1);
    mesh.Triangle(g0, g1, g);
  }
  return OneMesh(mesh.Take(0), "crystal.png");
}

// A ring of stones round three logs leaning together.
std::string CampFire() {
  MeshBuilder mesh;
  for (int i = 0; i < 9; ++i) {
    float a = 2 * kPi * i / 9;
    Vec3 c{3.2f * std::cos(a), 0, 3.2f * std::sin(a)};
    AddBox(mesh, c - Vec3{0.7f, 0, 0.7f}, c + Vec3{0.7f, 0.9f + 0.3f * (i % 2), 0.7f}, 0.55f, 1.0f);
  }
  for (int i = 0; i < 3; ++i) {
    float a = 2 * kPi * i / 3 + 0.3f;
    Vec3 out{std::cos(a), 0, std::sin(a)};
    Vec3 side{-out.z, 0, out.x};
    // A square log from the ring to the middle, its top end raised.
    Vec3 foot = 2.4f * out, top{0, 2.2f, 0};
    float w = 0.35f;
    Vec3 up{0, 1, 0};
    Vec3 c[8];
    for (int k = 0; k < 8; ++k) {
      Vec3 base = k & 4 ? top : foot;
      c[k] = base + (k & 1 ? w : -w) * side + (k & 2 ? w : -w) * up;
    }
    const int faces[4][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
    const Vec3 normals[4] = {-1 * side, side, -1 * up, up};
    for (int f = 0; f < 4; ++f) {
      const int* q = faces[f];
      Vec3 n = normals[f];
      // Wind each face so that it looks towards its normal.
      Vec3 e = Cross(c[q[1]] - c[q[0]], c[q[2]] - c[q[0]]);
      int v[4];
      for (int k = 0; k < 4; ++k) v[k] = mesh.Vertex(c[q[k]], n, k == 1 || k == 2, 0.45f * (k < 2));
      if (Dot(e, n) >= 0)
        mesh.Quad(v[0], v[1], v[2], v[3]);
      else
        mesh.Quad(v[0], v[3], v[2], v[1]);
    }
  }
  return OneMesh(mesh.Take(0), "campfire.png");
}

}  // namespace

void BakeObjects(Bundle& out) {
  Image leaves = Foliage({{40, 84, 30}, {120, 170, 64}, 26, 0.34f, 0.45f, 1000});
  out.AddImage("..\\art\\objects\\trees\\leaves_a.bmp", AlphaMap(leaves));
  out.AddImage("..\\art\\objects\\trees\\leaves.png", std::move(leaves));
  Image needles = Foliage({{22, 58, 36}, {70, 112, 60}, 60, 0.3f, 0.12f, 1100});
  out.AddImage("..\\art\\objects\\trees\\needles_a.bmp", AlphaMap(needles));
  out.AddImage("..\\art\\objects\\trees\\needles.png", std::move(needles));
  Image autumn = Foliage({{150, 70, 24}, {236, 170, 60}, 24, 0.34f, 0.5f, 1200});
  out.AddImage("..\\art\\objects\\trees\\autumn_a.bmp", AlphaMap(autumn));
  out.AddImage("..\\art\\objects\\trees\\autumn.png", std::move(autumn));
  out.AddImage("..\\art\\objects\\trees\\bark.tga", Bark({58, 40, 28}, {132, 104, 78}, 1300));
  out.AddImage("..\\art\\objects\\trees\\birch.tga", Bark({70, 66, 60}, {228, 224, 214}, 1400));

  const std::string dir = "..\\art\\objects\\decoration\\";
  out.AddImage(dir + "stone.png", Stone(1500));
  out.AddImage(dir + "crate.png", CrateFace());
  out.AddImage(dir + "crystal.png", CrystalSkin());
  out.AddImage(dir + "campfire.png", FireSkin());
  out.AddFile(dir + "boulder.s3d", Boulder(7.0f, 0.7f, 1600));
  out.AddFile(dir + "stone.s3d", Boulder(2.6f, 0.55f, 1700));
  out.AddFile(dir + "crate.s3d", Crate(6.0f));
  out.AddFile(dir + "crystal.s3d", Crystal(0.9f, 4.5f));
  out.AddFile(dir + "campfire.s3d", CampFire());

  const std::string supplies = "..\\art\\objects\\supplies\\";
  out.AddImage(supplies + "ammo.png", AmmoFace());
  out.AddImage(supplies + "medkit.png", MedkitFace());
  out.AddFile(supplies + "ammo.s3d", SupplyBox({3.2f, 1.8f, 2.0f}, "ammo.png"));
  out.AddFile(supplies + "medkit.s3d", SupplyBox({2.6f, 1.4f, 1.8f}, "medkit.png"));
}

}  // namespace bake
