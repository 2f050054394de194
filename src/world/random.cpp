/*
 * One file-wide 32-bit state feeds each draw; unsigned wrap-around is intended, and call order
 * decides the numbers.
 */
#include "world/random.h"

namespace game_random {
namespace {
uint32_t state = kStartSeed;
}

void Seed(uint32_t seed) { state = seed; }

uint32_t State() { return state; }

int Next() {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFF);
}

int Below(int k) { return k > 0 ? Next() % k : 0; }

}  // namespace game_random
