// Images read from BMP, PNG and Targa files: 32-bit pixels, rows top to bottom,
// bytes blue, green, red, alpha in memory (the little-endian word 0xAARRGGBB).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The failure result of every image read.
inline constexpr int32_t kEFail = static_cast<int32_t>(0x80004005);

// The largest width or height a file may ask for: the biggest picture the
// game uses is a 4096 texture, and 8192 x 8192 (64 M pixels, 256 MB) is
// already more than a map can afford. Checked before anything is allocated.
inline constexpr int kMaxImageSide = 8192;

struct Image {
  std::vector<uint8_t> pixels;  // width * height * 4 bytes
  int width = 0;
  int height = 0;

  // Reads a game path, choosing the reader by extension ("bmp", "png", "tga",
  // any letter case) or, without an extension, trying them in that order.
  // 0 on success; kEFail otherwise, leaving this image unchanged and, when
  // why is given, saying what was wrong ("no such file", "16384 x 16384
  // pixels, more than 8192 on a side").
  int32_t Read(std::string_view path, std::string* why = nullptr);
};

// The three readers on bytes in memory; same results as Image::Read. why, when
// given, is set for a file that would decode but is too large to.
int32_t DecodeBmp(std::span<const uint8_t> file, Image& out, std::string* why = nullptr);
int32_t DecodePng(std::span<const uint8_t> file, Image& out, std::string* why = nullptr);
int32_t DecodeTga(std::span<const uint8_t> file, Image& out, std::string* why = nullptr);

// False, with the reason in why, for sizes past kMaxImageSide or below 1.
bool ImageSizeFits(int64_t width, int64_t height, std::string* why);
