// Wave files and the noise the baker's sounds are made of.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bake {

// Samples per second of every baked sound.
constexpr int kRate = 22050;

// A mono 16-bit PCM wave file from samples in [-1, 1].
std::string Wave(const std::vector<float>& samples);
// White noise in [-1, 1] for sample i, the same every run.
float Noise(int i, uint32_t seed);

}  // namespace bake
