/*
 * Builds BMP, TGA and PNG files in memory from plain descriptions, and probes the pixels of
 * decoded images. BMP and TGA files grow by appending little-endian fields to a byte vector; PNG
 * files go through libpng, whose write callback appends to the same kind of vector. RedPixels and
 * MeanDifference read through RgbAt, so they rely on four bytes per pixel in the order blue,
 * green, red, alpha, with no padding between rows.
 */
#include "support/image_fixtures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  // Put16 keeps just the low 16 bits, so the whole word can be passed: 2835 (0x0B13) becomes 13 0B
  // 00 00.
  Put16(out, v);
  Put16(out, v >> 16);
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// libpng reports an error by longjmp, which runs no destructors. The vectors therefore belong to
// the caller and come in by reference, so that a jump out of the middle of a write leaks none of
// them.
bool WritePng(const PngFile& spec, std::vector<uint8_t>& out, std::vector<png_bytep>& rows,
              std::vector<png_color>& palette) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 at first and a nonzero value when libpng jumps back here on an error. By then
  // out may hold part of a file, which MakePng throws away.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, WriteToVector, NoFlush);
  png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.bitDepth,
               spec.colorType, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  if (!spec.paletteAlpha.empty())
    png_set_tRNS(png, info, spec.paletteAlpha.data(), int(spec.paletteAlpha.size()), nullptr);
  if (spec.transparentGrey >= 0) {
    png_color_16 grey{};
    grey.gray = png_uint_16(spec.transparentGrey);
    png_set_tRNS(png, info, nullptr, 0, &grey);
  }
  png_write_info(png, info);
  // This call takes the whole image, so libpng can make the Adam7 passes by itself when the header
  // asks for interlacing.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

uint32_t PixelAt(const Image& image, int x, int y) {
  // The index counts pixels row by row, four bytes each: (1, 2) in an image 10 wide is pixel 21,
  // byte 84. at() throws when that lies past the buffer.
  const uint8_t* p = &image.pixels.at((size_t(y) * size_t(image.width) + size_t(x)) * 4);
  return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

Rgb RgbAt(const Image& image, int x, int y) {
  const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
  return {p[2], p[1], p[0]};
}

std::vector<Image> ReadScreenshots(int count, int width, int height) {
  std::vector<Image> shots;
  for (int i = 0; i < count; ++i) {
    char path[64];
    std::snprintf(path, sizeof path, "..\\screenshots\\ss%04d.bmp", i);
    Image shot;
    // Read gives 0 on success. Stopping at the first bad file keeps the index in shots equal to
    // the screenshot's number.
    if (shot.Read(path) != 0 || shot.width != width || shot.height != height) {
      ADD_FAILURE() << path << ": missing, or not " << width << " x " << height;
      break;
    }
    shots.push_back(std::move(shot));
  }
  return shots;
}

int RedPixels(const Image& image, int left, int top, int right, int bottom) {
  int red = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const Rgb p = RgbAt(image, x, y);
      red += p.r > 180 && p.g < 80 && p.b < 80;
    }
  return red;
}

double MeanDifference(const Image& a, const Image& b, int left, int top, int right, int bottom) {
  double sum = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const Rgb p = RgbAt(a, x, y), q = RgbAt(b, x, y);
      sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
    }
  // Three channels per pixel, so the result runs from 0 (equal) to 255. The rectangle must not be
  // empty, as its area is the divisor.
  return sum / (3.0 * (right - left) * (bottom - top));
}

std::string AsText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> MakeBmp(const BmpFile& bmp) {
  std::vector<uint8_t> info;
  // The 12-byte header has 16-bit sizes and no compression or colour count, and its palette
  // entries take three bytes instead of four.
  const bool core = bmp.headerSize == 12;
  Put32(info, bmp.headerSize);
  if (core) {
    Put16(info, uint32_t(bmp.width));
    Put16(info, uint32_t(bmp.height));
    Put16(info, 1);
    Put16(info, bmp.bitsPerPixel);
  } else {
    Put32(info, uint32_t(bmp.width));
    Put32(info, uint32_t(bmp.height));
    Put16(info, 1);
    Put16(info, bmp.bitsPerPixel);
    Put32(info, bmp.compression);
    Put32(info, uint32_t(bmp.data.size()));
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, bmp.colorsUsed);
    Put32(info, 0);
    // With a 40-byte header the masks follow it and push the pixel data back. Larger headers hold
    // them inside: four slots bring the size to 56, then resize cuts the fourth off for 52 or
    // fills up with zeros for 108 and 124.
    if (bmp.headerSize == 40) {
      for (uint32_t m : bmp.masks) Put32(info, m);
    } else {
      for (size_t i = 0; i < 4; ++i) Put32(info, i < bmp.masks.size() ? bmp.masks[i] : 0);
      info.resize(bmp.headerSize, 0);
    }
  }
  for (uint32_t c : bmp.palette) {
    info.push_back(uint8_t(c));
    info.push_back(uint8_t(c >> 8));
    info.push_back(uint8_t(c >> 16));
    if (!core) info.push_back(0);
  }
  std::vector<uint8_t> out = {'B', 'M'};
  // The file header is 14 bytes. A 40-byte header without palette or masks and with 4 bytes of
  // data gives a file size of 58 and a pixel offset of 54.
  Put32(out, uint32_t(14 + info.size() + bmp.data.size()));
  Put32(out, 0);
  Put32(out, uint32_t(14 + info.size()));
  Append(out, info);
  Append(out, bmp.data);
  return out;
}

std::vector<uint8_t> PackBmpRows(int width, int height, int bitsPerPixel,
                                 const std::vector<uint32_t>& values) {
  // Rounds the row's bits up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) /
  // 32 = 3 words, 12 bytes, the last 3 of them padding left at zero.
  const size_t stride = (size_t(width) * size_t(bitsPerPixel) + 31) / 32 * 4;
  std::vector<uint8_t> out(stride * size_t(height), 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &out[size_t(y) * stride];
    for (int x = 0; x < width; ++x) {
      uint32_t v = values.at(size_t(y) * size_t(width) + size_t(x));
      switch (bitsPerPixel) {
        case 1:
          // The leftmost pixel takes the highest bit, and with 4 bits per pixel the high half. The
          // |= relies on the buffer starting out as zeros.
          row[x / 8] |= uint8_t((v & 1) << (7 - x % 8));
          break;
        case 4:
          row[x / 2] |= uint8_t((v & 0xF) << (x % 2 ? 0 : 4));
          break;
        case 8:
          row[x] = uint8_t(v);
          break;
        case 16:
          row[x * 2] = uint8_t(v), row[x * 2 + 1] = uint8_t(v >> 8);
          break;
        case 24:
          row[x * 3] = uint8_t(v), row[x * 3 + 1] = uint8_t(v >> 8),
                  row[x * 3 + 2] = uint8_t(v >> 16);
          break;
        default:
          for (int i = 0; i < 4; ++i) row[x * 4 + i] = uint8_t(v >> (8 * i));
      }
    }
  }
  return out;
}

// Apart from the length of the id, the header is written as given and not compared with the colour
// map or data, so a test can make the two disagree.
std::vector<uint8_t> MakeTga(const TgaFile& tga) {
  std::vector<uint8_t> out;
  out.push_back(uint8_t(tga.id.size()));
  out.push_back(tga.mapType);
  out.push_back(tga.imageType);
  Put16(out, tga.mapFirst);
  Put16(out, tga.mapLength);
  out.push_back(tga.mapEntryBits);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, tga.width);
  Put16(out, tga.height);
  out.push_back(tga.pixelDepth);
  out.push_back(tga.descriptor);
  out.insert(out.end(), tga.id.begin(), tga.id.end());
  Append(out, tga.colorMap);
  Append(out, tga.data);
  return out;
}

std::vector<uint8_t> MakePng(const PngFile& spec) {
  // The row size comes from the data, so height must not be zero and rows must hold height rows of
  // equal length. The pointers below lead into spec.rows without copying it.
  const size_t stride = spec.rows.size() / size_t(spec.height);
  std::vector<png_bytep> rows;
  for (int y = 0; y < spec.height; ++y)
    rows.push_back(const_cast<png_bytep>(spec.rows.data()) + size_t(y) * stride);
  std::vector<png_color> palette;
  for (uint32_t c : spec.palette)
    palette.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  std::vector<uint8_t> out;
  if (!WritePng(spec, out, rows, palette)) {
    ADD_FAILURE() << "libpng could not write the fixture";
    return {};
  }
  return out;
}
