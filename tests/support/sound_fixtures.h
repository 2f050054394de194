// Sound files made in the test.
#pragma once

#include <string>

// A mono 16-bit PCM wave file at 22050 Hz holding `samples` samples of a sawtooth.
std::string MakeWave(int samples);
