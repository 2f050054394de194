// Images read from BMP, PNG and Targa files: 32-bit pixels, rows top to bottom,
// bytes blue, green, red, alpha in memory (the little-endian word 0xAARRGGBB).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The failure result of every image read.
inline constexpr int32_t kEFail = static_cast<int32_t>(0x80004005);

// The largest width or height a file may ask for.
inline constexpr int kMaxImageSide = 16384;

struct Image {
  std::vector<uint8_t> pixels;  // width * height * 4 bytes
  int width = 0;
  int height = 0;

  // Reads a game path, choosing the reader by extension ("bmp", "png", "tga",
  // any letter case) or, without an extension, trying them in that order.
  // 0 on success; kEFail otherwise, leaving this image unchanged.
  int32_t Read(std::string_view path);
};

// The three readers on bytes in memory; same results as Image::Read.
int32_t DecodeBmp(std::span<const uint8_t> file, Image& out);
int32_t DecodePng(std::span<const uint8_t> file, Image& out);
int32_t DecodeTga(std::span<const uint8_t> file, Image& out);
