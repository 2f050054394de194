/*
 * Turns integer lattice coordinates and a seed into repeatable pseudo-random values and builds
 * smooth noise from them. GradientNoise hashes the corners of a cell to pick gradients and blends
 * them; Fbm and RidgedFbm pass it to SumOctaves, which adds it up at doubling frequencies. Nothing
 * is kept between calls, so a result depends on the arguments alone.
 */
#include "noise.h"

#include <cmath>

namespace bake {

namespace {

// Sixteen unit gradients, evenly spread around the circle.
constexpr float kGradients[16][2] = {
    {1.0f, 0.0f},         {0.92387953f, 0.38268343f},   {0.70710678f, 0.70710678f},
    {0.38268343f, 0.92387953f},   {0.0f, 1.0f},         {-0.38268343f, 0.92387953f},
    {-0.70710678f, 0.70710678f},  {-0.92387953f, 0.38268343f},  {-1.0f, 0.0f},
    {-0.92387953f, -0.38268343f}, {-0.70710678f, -0.70710678f}, {-0.38268343f, -0.92387953f},
    {0.0f, -1.0f},        {0.38268343f, -0.92387953f},  {0.70710678f, -0.70710678f},
    {0.92387953f, -0.38268343f}};

// The % of a negative number is negative or 0, so such cells need one period added: Wrap(-1, 8)
// gives -1 + 8 = 7.
int Wrap(int v, int period) {
  if (period <= 0) return v;
  int m = v % period;
  return m < 0 ? m + period : m;
}

// First and second derivatives are 0 at t = 0 and 1, so neighbouring cells join without a crease.
float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

float Corner(int ix, int iy, float dx, float dy, uint32_t seed) {
  const float* g = kGradients[Hash(ix, iy, seed) & 15u];
  return g[0] * dx + g[1] * dy;
}

}  // namespace

uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B1u;
  h ^= uint32_t(x) * 0x85EBCA77u;
  h = (h << 13) | (h >> 19);
  h ^= uint32_t(y) * 0xC2B2AE3Du;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

float HashUnit(int32_t x, int32_t y, uint32_t seed) {
  // 24 bits fit a float exactly, so the largest result is 16777215 / 16777216; a full 32-bit value
  // could round up to 1.
  return float(Hash(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

float GradientNoise(float x, float y, uint32_t seed, int periodX, int periodY) {
  // A cast alone would round towards zero; floor puts x = -0.25 in cell -1 with dx = 0.75.
  float fx = std::floor(x);
  float fy = std::floor(y);
  int x0 = int(fx);
  int y0 = int(fy);
  float dx = x - fx;
  float dy = y - fy;
  // With period 8, cell 7 has corners 7 and 0, so it meets cell 0 at the same gradients.
  int xa = Wrap(x0, periodX), xb = Wrap(x0 + 1, periodX);
  int ya = Wrap(y0, periodY), yb = Wrap(y0 + 1, periodY);
  float n00 = Corner(xa, ya, dx, dy, seed);
  float n10 = Corner(xb, ya, dx - 1.0f, dy, seed);
  float n01 = Corner(xa, yb, dx, dy - 1.0f, seed);
  float n11 = Corner(xb, yb, dx - 1.0f, dy - 1.0f, seed);
  float u = Fade(dx);
  float v = Fade(dy);
  // Gradient noise of unit gradients stays within about +-0.7; stretch it.
  return 1.4f * Lerp(Lerp(n00, n10, u), Lerp(n01, n11, u), v);
}

namespace {

// Sums octave(x, y, octaveSeed, periodX, periodY) over the octaves, each at twice
// the frequency and `gain` times the amplitude of the one before.
template <typename Octave>
float SumOctaves(float x, float y, uint32_t seed, uint32_t seedStep, int octaves, float gain,
                 int periodX, int periodY, Octave octave) {
  float sum = 0.0f;
  float amplitude = 1.0f;
  float total = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * octave(x, y, seed + uint32_t(i) * seedStep, periodX, periodY);
    total += amplitude;
    amplitude *= gain;
    x *= 2.0f;
    y *= 2.0f;
    // Twice the frequency needs twice the cells to tile over the same stretch; 0 stays 0,
    // unwrapped.
    periodX *= 2;
    periodY *= 2;
  }
  // Three octaves at gain 0.5 divide by 1.75. At least one octave is needed, or total is 0.
  return sum / total;
}

}  // namespace

float Fbm(float x, float y, uint32_t seed, int octaves, float gain, int periodX, int periodY) {
  return SumOctaves(x, y, seed, 101u, octaves, gain, periodX, periodY, GradientNoise);
}

float RidgedFbm(float x, float y, uint32_t seed, int octaves, float gain, int periodX,
                int periodY) {
  return SumOctaves(x, y, seed, 131u, octaves, gain, periodX, periodY,
                    [](float ox, float oy, uint32_t octaveSeed, int px, int py) {
                      // Zero crossings of the noise become crests of 1, and squaring narrows them.
                      float n = 1.0f - std::fabs(GradientNoise(ox, oy, octaveSeed, px, py));
                      return n * n;
                    });
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// The edges must differ. With e0 = 0.2, e1 = 0 and v = 0.05, both differences are negative and t =
// 0.75.
float Smoothstep(float e0, float e1, float v) {
  float t = Clamp01((v - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace bake
