// Small image files made byte by byte, for tests that need a file with one
// particular property (a palette, a row order, a lie in a header).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/image.h"

// The pixel at (x, y) as the little-endian word 0xAARRGGBB.
uint32_t PixelAt(const Image& image, int x, int y);

// A pixel's colour channels, for probes of rendered frames.
struct Rgb {
  int r, g, b;
};
Rgb RgbAt(const Image& image, int x, int y);
// The game's numbered screenshots "..\screenshots\ss0000.bmp" on, count of
// them, each width x height; fails the test (and gives fewer) otherwise.
std::vector<Image> ReadScreenshots(int count, int width, int height);
// Clearly red pixels (the HUD's health) in [left, right) x [top, bottom).
int RedPixels(const Image& image, int left, int top, int right, int bottom);
// Mean absolute difference of the colour channels of two frames over
// [left, right) x [top, bottom).
double MeanDifference(const Image& a, const Image& b, int left, int top, int right, int bottom);
// An image whose pixel (x, y) is color(x, y) as 0xAARRGGBB.
template <typename F>
Image MakeImage(int width, int height, F color) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t c = color(x, y);
      uint8_t* p = &image.pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
      p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16), p[3] = uint8_t(c >> 24);
    }
  return image;
}

// Bytes as a string, for TempGameDir::Write.
std::string AsText(const std::vector<uint8_t>& bytes);

struct BmpFile {
  int32_t width = 1;
  int32_t height = 1;  // negative: top row first
  uint16_t bitsPerPixel = 24;
  uint32_t compression = 0;  // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
  uint32_t headerSize = 40;  // 12 (core), 40, 52, 56, 108 or 124
  uint32_t colorsUsed = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint32_t> masks;    // red, green, blue: after a 40-byte header, else inside it
  std::vector<uint8_t> data;      // the pixel data as stored
};
std::vector<uint8_t> MakeBmp(const BmpFile& bmp);
// Stored rows for plain bitmaps: values (palette indices, 16-bit words,
// 0xRRGGBB or 32-bit words) in file order, each row padded to 4 bytes.
std::vector<uint8_t> PackBmpRows(int width, int height, int bitsPerPixel,
                                 const std::vector<uint32_t>& values);

struct TgaFile {
  uint8_t imageType = 2;
  uint16_t width = 1;
  uint16_t height = 1;
  uint8_t pixelDepth = 32;
  uint8_t descriptor = 0;
  uint8_t mapType = 0;
  uint16_t mapFirst = 0;
  uint16_t mapLength = 0;
  uint8_t mapEntryBits = 0;
  std::string id;
  std::vector<uint8_t> colorMap;
  std::vector<uint8_t> data;  // pixels (or packets) as stored
};
std::vector<uint8_t> MakeTga(const TgaFile& tga);

struct PngFile {
  int width = 1;
  int height = 1;
  int colorType = 2;  // libpng's PNG_COLOR_TYPE_* values
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<uint8_t> rows;      // packed rows as libpng takes them, top row first
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint8_t> paletteAlpha;
  int transparentGrey = -1;  // grey value made transparent by a tRNS chunk
};
std::vector<uint8_t> MakePng(const PngFile& png);
