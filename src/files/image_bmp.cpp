// Windows bitmaps: the core (12-byte) header and the info headers of 40, 52,
// 56, 108 and 124 bytes; 1, 4, 8 bits with a palette, 16 and 32 bits with
// 5-5-5 or bit fields, 24 bits; uncompressed, RLE4 and RLE8; either row order.
// The result is what the game got from the platform's loader: top-down 32-bit
// pixels whose fourth byte is 0.
#include <algorithm>
#include <bit>

#include "files/image.h"

namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;
constexpr size_t kFileHeaderSize = 14;

uint32_t Le16(std::span<const uint8_t> d, size_t at) { return d[at] | uint32_t(d[at + 1]) << 8; }
uint32_t Le32(std::span<const uint8_t> d, size_t at) { return Le16(d, at) | Le16(d, at + 2) << 16; }

// One colour channel described by a bit mask, widened or narrowed to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Channel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = 32 - std::countl_zero(m >> shift);
  }

  uint8_t From(uint32_t v) const {
    if (bits == 0) return 0;
    uint32_t c = (v & mask) >> shift;
    if (bits >= 8) return uint8_t(c >> (bits - 8));
    // Repeat the bits downwards so that full scale stays full scale (31 -> 255).
    uint32_t out = 0;
    int filled = 0;
    while (filled < 8) {
      out = out << bits | c;
      filled += bits;
    }
    return uint8_t(out >> (filled - 8));
  }
};

struct Header {
  int64_t width = 0;
  int64_t height = 0;  // rows, always positive
  bool topDown = false;
  int bitsPerPixel = 0;
  uint32_t compression = kRgb;
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  size_t paletteStart = 0;
  size_t paletteEntrySize = 4;
  uint32_t colorsUsed = 0;
};

bool ReadHeader(std::span<const uint8_t> file, Header& h) {
  if (file.size() < kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M') return false;
  const uint32_t infoSize = Le32(file, 14);
  if (infoSize == 12) {
    if (file.size() < kFileHeaderSize + 12) return false;
    h.width = Le16(file, 18);
    h.height = Le16(file, 20);
    h.bitsPerPixel = int(Le16(file, 24));
    h.paletteEntrySize = 3;
    h.paletteStart = kFileHeaderSize + 12;
    if (h.bitsPerPixel == 16 || h.bitsPerPixel == 32) return false;  // the core header has neither
    return true;
  }
  if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
    return false;
  if (file.size() < kFileHeaderSize + infoSize) return false;
  h.width = int32_t(Le32(file, 18));
  int64_t height = int32_t(Le32(file, 22));
  h.topDown = height < 0;
  h.height = height < 0 ? -height : height;
  h.bitsPerPixel = int(Le16(file, 28));
  h.compression = Le32(file, 30);
  h.colorsUsed = Le32(file, 46);
  h.paletteStart = kFileHeaderSize + infoSize;
  if (h.compression == kBitFields) {
    size_t at = kFileHeaderSize + 40;
    if (infoSize == 40) {
      // The three masks follow the header, before any palette.
      if (file.size() < at + 12) return false;
      h.paletteStart += 12;
    }
    for (uint32_t& mask : h.masks) {
      mask = Le32(file, at);
      at += 4;
    }
  } else if (h.bitsPerPixel == 32) {
    h.masks[0] = 0xFF0000;
    h.masks[1] = 0x00FF00;
    h.masks[2] = 0x0000FF;
  }
  return true;
}

bool FormatIsKnown(const Header& h) {
  switch (h.compression) {
    case kRgb:
      return h.bitsPerPixel == 1 || h.bitsPerPixel == 4 || h.bitsPerPixel == 8 ||
             h.bitsPerPixel == 16 || h.bitsPerPixel == 24 || h.bitsPerPixel == 32;
    case kRle8:
      return h.bitsPerPixel == 8 && !h.topDown;
    case kRle4:
      return h.bitsPerPixel == 4 && !h.topDown;
    case kBitFields:
      return h.bitsPerPixel == 16 || h.bitsPerPixel == 32;
    default:
      return false;
  }
}

uint64_t Stride(const Header& h) {
  return ((uint64_t(h.width) * uint64_t(h.bitsPerPixel) + 31) / 32) * 4;
}

class Decoder {
 public:
  Decoder(std::span<const uint8_t> file, const Header& h, std::vector<uint8_t>& pixels)
      : file(file), h(h), pixels(pixels), red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]) {}

  bool ReadPalette(size_t dataOffset) {
    if (h.bitsPerPixel > 8) return true;
    size_t count = size_t(1) << h.bitsPerPixel;
    if (h.colorsUsed != 0 && h.colorsUsed < count) count = h.colorsUsed;
    // Some writers store fewer entries than they claim: the pixel data begins
    // where it says it does, so the palette ends there.
    if (dataOffset < h.paletteStart) return false;
    count = std::min(count, (dataOffset - h.paletteStart) / h.paletteEntrySize);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* e = &file[h.paletteStart + i * h.paletteEntrySize];
      palette[i] = {e[0], e[1], e[2]};
    }
    return true;
  }

  void Uncompressed(size_t dataOffset) {
    const uint64_t stride = Stride(h);
    for (int64_t r = 0; r < h.height; ++r) {
      const uint8_t* row = &file[dataOffset + size_t(r) * stride];
      uint8_t* out = OutputRow(r);
      for (int64_t x = 0; x < h.width; ++x, out += 4) DecodePixel(row, size_t(x), out);
    }
  }

  // Runs of palette indices; pixels the runs skip stay black.
  bool RunLength(size_t dataOffset, bool fourBit) {
    std::span<const uint8_t> d = file.subspan(dataOffset);
    size_t p = 0;
    int64_t x = 0, y = 0;
    while (y < h.height) {
      if (d.size() - p < 2) return false;  // ended before the end-of-bitmap marker
      const uint8_t count = d[p], code = d[p + 1];
      p += 2;
      if (count > 0) {
        for (int i = 0; i < count; ++i)
          Put(x + i, y, fourBit ? (i & 1 ? code & 0xF : code >> 4) : code);
        x += count;
      } else if (code == 0) {
        x = 0;
        ++y;
      } else if (code == 1) {
        break;
      } else if (code == 2) {
        if (d.size() - p < 2) return false;
        x += d[p];
        y += d[p + 1];
        p += 2;
      } else {
        size_t bytes = fourBit ? (code + 1u) / 2 : code;
        if (d.size() - p < bytes) return false;
        for (int i = 0; i < code; ++i) {
          uint8_t index = fourBit ? (i & 1 ? d[p + i / 2] & 0xF : d[p + i / 2] >> 4) : d[p + i];
          Put(x + i, y, index);
        }
        x += code;
        p += bytes + (bytes & 1);  // absolute runs are padded to 16 bits
        p = std::min(p, d.size());
      }
    }
    return true;
  }

 private:
  struct Bgr {
    uint8_t b = 0, g = 0, r = 0;
  };

  uint8_t* OutputRow(int64_t fileRow) {
    int64_t y = h.topDown ? fileRow : h.height - 1 - fileRow;
    return &pixels[size_t(y) * size_t(h.width) * 4];
  }

  void PutColor(uint8_t* out, Bgr c) {
    out[0] = c.b;
    out[1] = c.g;
    out[2] = c.r;
  }

  void Put(int64_t x, int64_t fileRow, uint8_t index) {
    if (x < h.width && fileRow < h.height) PutColor(OutputRow(fileRow) + x * 4, palette[index]);
  }

  void DecodePixel(const uint8_t* row, size_t x, uint8_t* out) {
    switch (h.bitsPerPixel) {
      case 1:
        PutColor(out, palette[(row[x >> 3] >> (7 - (x & 7))) & 1]);
        break;
      case 4:
        PutColor(out, palette[(row[x >> 1] >> (x & 1 ? 0 : 4)) & 0xF]);
        break;
      case 8:
        PutColor(out, palette[row[x]]);
        break;
      case 16:
        PutMasked(out, Le16Raw(row + x * 2));
        break;
      case 24:
        PutColor(out, {row[x * 3], row[x * 3 + 1], row[x * 3 + 2]});
        break;
      default:
        PutMasked(out, Le16Raw(row + x * 4) | Le16Raw(row + x * 4 + 2) << 16);
        break;
    }
  }

  static uint32_t Le16Raw(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8; }

  void PutMasked(uint8_t* out, uint32_t v) {
    PutColor(out, {blue.From(v), green.From(v), red.From(v)});
  }

  std::span<const uint8_t> file;
  const Header& h;
  std::vector<uint8_t>& pixels;
  Channel red, green, blue;
  Bgr palette[256];  // indices past the stored entries are black
};

}  // namespace

int32_t DecodeBmp(std::span<const uint8_t> file, Image& out, std::string* why) {
  Header h;
  if (!ReadHeader(file, h) || !FormatIsKnown(h)) return kEFail;
  // Run-length data can announce any size in a few bytes: the size alone decides.
  if (!ImageSizeFits(h.width, h.height, why)) return kEFail;
  const size_t dataOffset = Le32(file, 10);
  if (dataOffset > file.size()) return kEFail;
  // Plain rows must all be there before anything is allocated for them.
  if (h.compression != kRle8 && h.compression != kRle4 &&
      Stride(h) * uint64_t(h.height) > file.size() - dataOffset)
    return kEFail;
  std::vector<uint8_t> pixels(size_t(h.width) * size_t(h.height) * 4, 0);
  Decoder decoder(file, h, pixels);
  if (!decoder.ReadPalette(dataOffset)) return kEFail;
  if (h.compression == kRle8 || h.compression == kRle4) {
    if (!decoder.RunLength(dataOffset, h.compression == kRle4)) return kEFail;
  } else {
    decoder.Uncompressed(dataOffset);
  }
  out.pixels = std::move(pixels);
  out.width = int(h.width);
  out.height = int(h.height);
  return 0;
}
