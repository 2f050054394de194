// Seeded noise of our own, so that the baked files are the same bytes on
// every machine and with every library version.
#pragma once

#include <cstdint>

namespace bake {

uint32_t Hash(int32_t x, int32_t y, uint32_t seed);
// A hash value in [0, 1).
float HashUnit(int32_t x, int32_t y, uint32_t seed);

// Gradient noise in about [-1, 1] with one lattice cell per unit. A period
// above 0 wraps the lattice along that axis, so the noise tiles every period units.
float GradientNoise(float x, float y, uint32_t seed, int periodX = 0, int periodY = 0);

// Sums of octaves, each twice the frequency and `gain` times the amplitude
// of the one before, scaled back to about [-1, 1]. With periods, the first
// octave tiles every period units and every further octave tiles with it.
float Fbm(float x, float y, uint32_t seed, int octaves, float gain = 0.5f, int periodX = 0,
          int periodY = 0);
// The same with each octave folded to 1 - |n|: sharp ridges and cracks, in [0, 1].
float RidgedFbm(float x, float y, uint32_t seed, int octaves, float gain = 0.5f, int periodX = 0,
                int periodY = 0);

float Clamp01(float v);
float Lerp(float a, float b, float t);
// Hermite step from 0 at e0 to 1 at e1 (e0 may be above e1).
float Smoothstep(float e0, float e1, float v);

}  // namespace bake
