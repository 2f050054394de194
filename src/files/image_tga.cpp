// Targa files: colour-mapped and true-colour images, plain or run-length
// encoded, with 16 (5-5-5), 24 or 32-bit colours. Grey images fail: their type
// carries the colour-mapped bit and they have no colour map.
#include <algorithm>

#include "files/image.h"

namespace {

constexpr size_t kHeaderSize = 18;

uint32_t Le16(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8; }

// A colour of 2, 3 or 4 bytes as blue, green, red, alpha.
void Convert(const uint8_t* in, size_t size, uint8_t* out) {
  if (size == 4) {
    out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = in[3];
  } else if (size == 3) {
    out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
  } else {
    // 5-5-5 scaled by 255/32, so that 31 becomes 247 as it always has.
    uint32_t v = Le16(in);
    out[0] = uint8_t(int((v & 0x1F) / 32.0 * 255.0));
    out[1] = uint8_t(int(((v >> 5) & 0x1F) / 32.0 * 255.0));
    out[2] = uint8_t(int(((v >> 10) & 0x1F) / 32.0 * 255.0));
    out[3] = 255;
  }
}

}  // namespace

int32_t DecodeTga(std::span<const uint8_t> file, Image& out, std::string* why) {
  if (file.size() < kHeaderSize) return kEFail;
  const uint8_t* h = file.data();
  const size_t idLength = h[0];
  const uint8_t mapType = h[1];
  const uint8_t imageType = h[2];
  const uint32_t mapFirst = Le16(h + 3);
  const size_t mapLength = mapType == 1 ? Le16(h + 5) : 0;
  const size_t entryBytes = (h[7] + 7u) / 8;
  const int width = int(Le16(h + 12));
  const int height = int(Le16(h + 14));
  const size_t pixelBytes = (h[16] + 7u) / 8;

  const bool mapped = imageType & 1;
  const bool runLength = imageType & 8;
  if (!mapped && !(imageType & 2)) return kEFail;
  if (!ImageSizeFits(width, height, why)) return kEFail;
  // What a pixel turns into must be a colour we know.
  const size_t colorBytes = mapped ? entryBytes : pixelBytes;
  if (colorBytes < 2 || colorBytes > 4 || pixelBytes < 1 || pixelBytes > 4) return kEFail;

  size_t pos = kHeaderSize + idLength;
  if (pos > file.size() || mapLength * entryBytes > file.size() - pos) return kEFail;
  const uint8_t* map = file.data() + pos;
  pos += mapLength * entryBytes;

  const size_t count = size_t(width) * size_t(height);
  const size_t remaining = file.size() - pos;
  // Checked before anything is allocated: a packet holds at most 128 pixels.
  if (runLength ? (count + 127) / 128 * (1 + pixelBytes) > remaining
                : count * pixelBytes > remaining)
    return kEFail;

  std::vector<uint8_t> raw(count * pixelBytes);
  if (runLength) {
    size_t done = 0;
    while (done < count) {
      if (pos >= file.size()) return kEFail;
      const uint8_t head = file[pos++];
      const size_t n = (head & 0x7Fu) + 1;
      if (n > count - done) return kEFail;  // the packet runs past the last pixel
      const size_t bytes = head & 0x80 ? pixelBytes : n * pixelBytes;
      if (bytes > file.size() - pos) return kEFail;
      if (head & 0x80) {
        for (size_t i = 0; i < n; ++i)
          std::copy_n(&file[pos], pixelBytes, &raw[(done + i) * pixelBytes]);
      } else {
        std::copy_n(&file[pos], bytes, &raw[done * pixelBytes]);
      }
      pos += bytes;
      done += n;
    }
  } else {
    std::copy_n(&file[pos], count * pixelBytes, raw.data());
  }

  std::vector<uint8_t> pixels(count * 4);
  for (int r = 0; r < height; ++r) {
    // Rows are stored bottom row first, whatever the descriptor says.
    uint8_t* dst = &pixels[size_t(height - 1 - r) * size_t(width) * 4];
    const uint8_t* src = &raw[size_t(r) * size_t(width) * pixelBytes];
    for (int x = 0; x < width; ++x, dst += 4, src += pixelBytes) {
      if (mapped) {
        uint32_t value = pixelBytes == 1 ? src[0] : Le16(src);
        if (value < mapFirst || value - mapFirst >= mapLength) return kEFail;
        const size_t index = value - mapFirst;
        Convert(map + index * entryBytes, entryBytes, dst);
      } else {
        Convert(src, pixelBytes, dst);
      }
    }
  }
  out.pixels = std::move(pixels);
  out.width = width;
  out.height = height;
  return 0;
}
