// The sky box of every weather: six faces, each the view from the centre of a
// cube through one side. The horizon has the weather's fog colour, so fogged
// ground fades into the sky; the sun stands where the game's sun light comes
// from, the direction opposite to (0, -10, -1).
#include <cmath>
#include <future>
#include <string>
#include <vector>

#include "bake.h"
#include "noise.h"

namespace bake {

namespace {

constexpr int kFace = 512;

struct Vec {
  float x, y, z;
};

Vec Normalise(Vec v) {
  float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / len, v.y / len, v.z / len};
}

float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// x raised to 2^k by squaring.
float PowerOfTwo(float x, int k) {
  for (int i = 0; i < k; ++i) x *= x;
  return x;
}

float CloudNoise(float x, float z, uint32_t seed, float detail) {
  return (2.0f * Fbm(x, z, seed, 2) + detail * Fbm(x * 4.0f, z * 4.0f, seed + 7, 4)) /
         (2.0f + detail);
}

struct SkyLook {
  const char* name;       // file names are "..\art\sky\<name>_<face>.<extension>"
  const char* extension;
  Rgb zenith, horizon, below;
  Rgb glow;  // a band of colour just above the horizon
  float glowStrength, glowHeight;
  Rgb sun;
  float discStrength, haloStrength;
  int haloSharpness;  // the halo falls off as cos^(2^sharpness)
  Rgb cloudLit, cloudShade;
  float coverage, cloudScale;
  uint32_t seed;
};

Rgb SkyColour(const SkyLook& look, Vec dir) {
  const Vec sunDir = Normalise({0.0f, 10.0f, 1.0f});
  float e = dir.y;
  Rgb c;
  if (e >= 0.0f) {
    c = Mix(look.horizon, look.zenith, std::sqrt(e));
    float band = Smoothstep(look.glowHeight, 0.0f, e) * Smoothstep(0.0f, 0.02f, e);
    c = Mix(c, look.glow, look.glowStrength * band);
  } else {
    c = Mix(look.horizon, look.below, Smoothstep(0.0f, -0.35f, e));
  }

  float toSun = Dot(dir, sunDir);
  float halo = toSun > 0.0f ? PowerOfTwo(toSun, look.haloSharpness) : 0.0f;
  float wideHalo = toSun > 0.0f ? PowerOfTwo(toSun, 3) : 0.0f;

  float density = 0.0f;
  Rgb cloud;
  if (e > 0.0f) {
    // Clouds on a flat layer overhead: near the horizon they crowd together.
    float px = dir.x / (e + 0.08f) * look.cloudScale;
    float pz = dir.z / (e + 0.08f) * look.cloudScale;
    // Fine detail fades out towards the horizon, where it would only shimmer.
    float detail = Smoothstep(0.03f, 0.35f, e);
    float n = 0.5f + 0.5f * CloudNoise(px, pz, look.seed, detail);
    float towardSun = 0.5f + 0.5f * CloudNoise(px, pz + 0.08f, look.seed, detail);
    density = Smoothstep(1.0f - look.coverage, 1.0f - look.coverage + 0.25f, n) *
              Smoothstep(0.0f, 0.18f, e);
    float light = Clamp01(0.55f + (n - towardSun) * 6.0f);
    cloud = Mix(look.cloudShade, look.cloudLit, light);
    cloud = Add(cloud, Scale(look.sun, 0.35f * halo));
  }
  c = Mix(c, cloud, density);
  // Haze: everything low in the sky sinks into the fog colour.
  if (e >= 0.0f) c = Mix(c, look.horizon, 0.85f * Smoothstep(0.2f, 0.0f, e));
  float veil = 1.0f - 0.85f * density;
  c = Add(c, Scale(look.sun, veil * (look.haloStrength * halo + 0.12f * look.haloStrength * wideHalo)));
  float disc = Smoothstep(0.99935f, 0.99960f, toSun) * look.discStrength * veil;
  return Mix(c, look.sun, Clamp01(disc));
}

// The direction through texel (u, v) of a face; the faces are laid out as the
// game's sky box maps them (v = 0 at the image's top row).
Vec FaceDirection(int face, float u, float v) {
  float a = 2.0f * u - 1.0f, b = 1.0f - 2.0f * v;
  switch (face) {
    case 0: return {a, 1.0f, b};       // top: u along +x, v along -z
    case 1: return {a, -1.0f, -b};     // bottom
    case 2: return {a, b, 1.0f};       // north (+z)
    case 3: return {-a, b, -1.0f};     // south (-z)
    case 4: return {1.0f, b, -a};      // east (+x)
    default: return {-1.0f, b, a};     // west (-x)
  }
}

const char* const kFaceNames[6] = {"top", "bottom", "north", "south", "east", "west"};

Bundle WeatherSky(const SkyLook& look) {
  Bundle out;
  for (int face = 0; face < 6; ++face) {
    Image image = MakeImage(kFace, kFace);
    for (int y = 0; y < kFace; ++y) {
      for (int x = 0; x < kFace; ++x) {
        Vec dir = Normalise(FaceDirection(face, (x + 0.5f) / kFace, (y + 0.5f) / kFace));
        Rgb c = SkyColour(look, dir);
        // Half a step of dither keeps the gradients free of bands.
        float dither = HashUnit(x, y, look.seed + uint32_t(face)) - 0.5f;
        Put(image, x, y, Add(c, {dither, dither, dither}));
      }
    }
    out.AddImage(std::string("..\\art\\sky\\") + look.name + "_" + kFaceNames[face] + "." +
                     look.extension,
                 std::move(image));
  }
  return out;
}

}  // namespace

void BakeSky(Bundle& out) {
  // Each horizon colour is its weather file's fog colour.
  const SkyLook looks[] = {
      {"clearday", "png", {46, 100, 190}, {186, 206, 226}, {160, 172, 186}, {226, 230, 234},
       0.35f, 0.12f, {255, 246, 226}, 1.0f, 0.55f, 6, {252, 252, 250}, {170, 182, 202}, 0.5f,
       0.5f, 700},
      {"foggydusk", "tga", {34, 36, 72}, {124, 100, 108}, {98, 82, 90}, {218, 130, 92}, 0.75f,
       0.22f, {255, 176, 120}, 0.7f, 0.4f, 5, {226, 146, 122}, {66, 54, 78}, 0.58f, 0.6f, 800},
      {"rain", "png", {80, 84, 92}, {106, 112, 120}, {86, 90, 96}, {106, 112, 120}, 0.0f, 0.1f,
       {200, 204, 210}, 0.0f, 0.1f, 4, {134, 138, 146}, {60, 64, 72}, 0.93f, 1.1f, 900}};
  // The skies are the bulk of the work: one thread each.
  std::vector<std::future<Bundle>> skies;
  for (const SkyLook& look : looks) {
    skies.push_back(std::async(std::launch::async, WeatherSky, look));
  }
  for (auto& sky : skies) out.Append(sky.get());
}

}  // namespace bake
