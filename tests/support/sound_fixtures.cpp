/*
 * Builds a whole RIFF/WAVE file in a string: 44 header bytes, then the samples, with numbers
 * little-endian whatever the host's byte order.
 */
#include "support/sound_fixtures.h"

namespace {

void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char(v >> (8 * i));
}

}  // namespace

std::string MakeWave(const std::vector<int16_t>& samples) {
  const uint32_t dataBytes = uint32_t(samples.size()) * 2;
  std::string out = "RIFF";
  // The size leaves out the 8 bytes of "RIFF" and itself: 44 - 8 = 36.
  PutLe(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  PutLe(out, 16, 4);     // format chunk size
  PutLe(out, 1, 2);      // PCM
  PutLe(out, 1, 2);      // mono
  PutLe(out, 22050, 4);  // samples per second
  PutLe(out, 44100, 4);  // bytes per second
  PutLe(out, 2, 2);      // block align
  PutLe(out, 16, 2);     // bits per sample
  out += "data";
  PutLe(out, dataBytes, 4);
  for (int16_t s : samples) PutLe(out, uint16_t(s), 2);
  return out;
}

std::string MakeWave(int samples) {
  std::vector<int16_t> saw(size_t(samples > 0 ? samples : 0));
  // Climbs from 0 to 24500 at sample 49, then drops back to 0.
  for (size_t i = 0; i < saw.size(); ++i) saw[i] = int16_t((i % 50) * 500);
  return MakeWave(saw);
}
