// Ground and water textures (256 x 256, tiling seamlessly: the terrain repeats
// them twice across every leaf and the water once per cell), the particle
// sprite and the black of the letterbox bars.
#include <cmath>
#include <utility>

#include "bake.h"
#include "noise.h"

namespace bake {

namespace {

constexpr int kSize = 256;

// Tiling noise over the texture: `period` lattice cells across the image.
float TileFbm(int x, int y, int period, uint32_t seed, int octaves, float gain = 0.5f) {
  // Dividing by kSize spreads `period` cells over the image, and the + 0.5 samples texel centres.
  // With period 4, x = 0 reads 0.008 and x = 255 reads 3.992, neighbours once the lattice wraps at
  // 4.
  float s = float(period) / kSize;
  return Fbm((x + 0.5f) * s, (y + 0.5f) * s, seed, octaves, gain, period, period);
}

float TileRidged(int x, int y, int period, uint32_t seed, int octaves, float gain = 0.5f) {
  float s = float(period) / kSize;
  return RidgedFbm((x + 0.5f) * s, (y + 0.5f) * s, seed, octaves, gain, period, period);
}

// Per-texel grain in [-0.5, 0.5].
float Grain(int x, int y, uint32_t seed) { return HashUnit(x, y, seed) - 0.5f; }

struct GrassLook {
  Rgb dark, light, dry, flower;
  float flowers;  // share of texels with a flower
  // Grass draws on seed to seed + 4, one per layer, so looks need seeds at least 5 apart to keep
  // their layers independent.
  uint32_t seed;
};

Image Grass(const GrassLook& look) {
  Image image = MakeImage(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      float base = 0.5f + 0.5f * TileFbm(x, y, 4, look.seed, 6);
      float patches = TileFbm(x, y, 4, look.seed + 1, 4);
      float clumps = TileFbm(x, y, 32, look.seed + 2, 2);
      // Stretches contrast about the middle: 0.5 stays 0.5, while a base below about 0.08 is fully
      // dark and one above about 0.92 fully light.
      Rgb c = Mix(look.dark, look.light, Clamp01(base * 1.2f - 0.1f));
      c = Mix(c, look.dry, 0.45f * Smoothstep(0.1f, 0.6f, patches));
      c = Scale(c, 1.0f + 0.22f * clumps + 0.16f * Grain(x, y, look.seed + 3));
      // Flowers go on after the shading, so clumps and grain dim only the fifth of the ground
      // colour left showing. A share of 0 gives none; 0.004 gives roughly 260 of the 65536 texels.
      if (HashUnit(x, y, look.seed + 4) < look.flowers) c = Mix(c, look.flower, 0.8f);
      Put(image, x, y, c);
    }
  }
  return image;
}

struct RockLook {
  Rgb dark, light, crack, lichen;
  // The strongest blend towards lichen, not the share of texels covered.
  float lichenShare;
  uint32_t seed;
};

Image Rock(const RockLook& look) {
  Image image = MakeImage(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      float base = 0.5f + 0.5f * TileFbm(x, y, 4, look.seed, 6, 0.55f);
      float ridges = TileRidged(x, y, 6, look.seed + 1, 4);
      float fine = TileFbm(x, y, 64, look.seed + 2, 2);
      float lichen = TileFbm(x, y, 8, look.seed + 3, 3);
      Rgb c = Mix(look.dark, look.light, Clamp01(base * 1.3f - 0.15f));
      // Lit edges beside the cracks, dark cracks in them.
      c = Scale(c, 1.0f + 0.14f * Smoothstep(0.45f, 0.7f, ridges));
      // Begins above 0.7, where the edge brightening is already at its full 14%, so only the ridge
      // tops darken and a lit rim is left on both sides.
      c = Mix(c, look.crack, 0.55f * Smoothstep(0.78f, 0.95f, ridges));
      c = Mix(c, look.lichen, look.lichenShare * Smoothstep(0.2f, 0.6f, lichen));
      c = Scale(c, 1.0f + 0.12f * fine + 0.12f * Grain(x, y, look.seed + 4));
      Put(image, x, y, c);
    }
  }
  return image;
}

struct WaterLook {
  Rgb deep, crest;
  float alphaLow, alphaHigh;
  uint32_t seed;
};

// Ripples with bright crests; the crests are also less transparent.
Image Water(const WaterLook& look) {
  Image image = MakeImage(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // The weights sum to 1, which keeps the mix in the range of a single ridged layer for the
      // crest thresholds below. Differing periods stop the two ripple sets from lining up.
      float ripple = 0.6f * TileRidged(x, y, 4, look.seed, 3, 0.4f) +
                     0.4f * TileRidged(x, y, 6, look.seed + 2, 3, 0.4f);
      float swell = 0.5f + 0.5f * TileFbm(x, y, 2, look.seed + 1, 2);
      float crest = Smoothstep(0.5f, 0.9f, ripple);
      // The weight peaks at 0.85, so some of the deep colour shows even on the highest crest.
      Rgb c = Mix(look.deep, look.crest, crest * 0.6f + 0.25f * swell);
      Put(image, x, y, c, Lerp(look.alphaLow, look.alphaHigh, crest * 0.8f + 0.2f * swell));
    }
  }
  return image;
}

// A white disc fading softly to transparent: the particle colour tints it.
Image ParticleSprite() {
  const int size = 32;
  Image image = MakeImage(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Texel centres run from -15.5 / 16 to 15.5 / 16, which keeps the disc symmetric about the
      // middle of the image.
      float dx = (x + 0.5f - size / 2) / (size / 2), dy = (y + 0.5f - size / 2) / (size / 2);
      float f = Clamp01(1.0f - (dx * dx + dy * dy));
      // Squaring flattens the falloff near the rim, so no edge shows where alpha reaches 0. Colour
      // stays white even in the clear corners.
      Put(image, x, y, {255, 255, 255}, f * f);
    }
  }
  return image;
}

}  // namespace

void BakeTextures(Bundle& out) {
  out.AddImage("..\\art\\terrain\\grass.tga",
               Grass({{62, 92, 34}, {118, 142, 56}, {158, 146, 86}, {226, 210, 120}, 0.0f, 100}));
  out.AddImage("..\\art\\terrain\\sandstone.tga",
               Rock({{160, 108, 76}, {226, 182, 138}, {104, 70, 50}, {150, 140, 100}, 0.2f, 200}));
  Image water = Water({{26, 82, 100}, {120, 176, 190}, 0.55f, 0.85f, 300});
  // The alpha map has to be taken before the next line moves the image away; the lake and the
  // sprite follow the same order.
  out.AddImage("..\\art\\terrain\\water_a.bmp", AlphaMap(water));
  out.AddImage("..\\art\\terrain\\water.png", std::move(water));

  out.AddImage("..\\art\\terrain\\meadow.png",
               Grass({{40, 78, 36}, {92, 130, 60}, {110, 120, 70}, {236, 232, 214}, 0.004f, 400}));
  out.AddImage("..\\art\\terrain\\granite.tga",
               Rock({{118, 116, 114}, {196, 194, 188}, {58, 58, 62}, {108, 120, 92}, 0.35f, 500}));
  Image lake = Water({{12, 30, 42}, {66, 88, 104}, 0.7f, 0.92f, 600});
  out.AddImage("..\\art\\terrain\\lake_a.bmp", AlphaMap(lake));
  out.AddImage("..\\art\\terrain\\lake.png", std::move(lake));

  Image sprite = ParticleSprite();
  out.AddImage("..\\art\\particles\\soft_a.png", AlphaMap(sprite));
  out.AddImage("..\\art\\particles\\soft.tga", std::move(sprite));

  out.AddImage("..\\art\\ui\\black.bmp", MakeImage(16, 16));
}

}  // namespace bake
