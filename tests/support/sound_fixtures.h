// Sound files made in the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A mono 16-bit PCM wave file at 22050 Hz holding these samples.
std::string MakeWave(const std::vector<int16_t>& samples);
// The same holding `samples` samples of a sawtooth.
std::string MakeWave(int samples);
