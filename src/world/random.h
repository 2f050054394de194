// The process-wide pseudo-random generator with the classic C library step, so
// that a level's forests and effects are the same on every machine and run.
#pragma once

#include <cstdint>

namespace game_random {

inline constexpr int kMax = 32767;
inline constexpr uint32_t kStartSeed = 80000;

void Seed(uint32_t seed);
// The state that Seed set or the last Next left: seeding it again repeats what follows.
uint32_t State();
// 0 .. 32767: seed = seed * 214013 + 2531011, bits 16 to 30.
int Next();
// Next() modulo k; 0 when k is not positive.
int Below(int k);

}  // namespace game_random
