/*
 * Turns float samples into a complete RIFF file held in a string, writing each number low byte
 * first whatever the host's byte order, and derives repeatable noise from a hash.
 */
#include "wave.h"

#include <cmath>

#include "noise.h"

namespace bake {
namespace {

std::string Le32(uint32_t v) {
  return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                     char((v >> 24) & 0xFF)};
}
std::string Le16(uint16_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }

}  // namespace

std::string Wave(const std::vector<float>& samples) {
  std::string data;
  data.reserve(samples.size() * 2);
  for (float s : samples) {
    // Clamping bounds the product at 32000, so the int16_t cast cannot wrap.
    float clamped = s < -1 ? -1 : (s > 1 ? 1 : s);
    data += Le16(uint16_t(int16_t(std::lround(clamped * 32000.0f))));
  }
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
  // the data header make 36.
  return "RIFF" + Le32(36 + uint32_t(data.size())) + "WAVE" + "fmt " + Le32(16) + Le16(1) +
         Le16(1) + Le32(kRate) + Le32(kRate * 2) + Le16(2) + Le16(16) + "data" +
         Le32(uint32_t(data.size())) + data;
}

float Noise(int i, uint32_t seed) { return 2.0f * HashUnit(i, 0, seed) - 1.0f; }

}  // namespace bake
