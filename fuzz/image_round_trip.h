// Shared by the image fuzz targets: any bytes must decode or fail cleanly, and
// what decodes must survive our own writer unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/image.h"
#include "files/image_write.h"

using ImageDecoder = int32_t (*)(std::span<const uint8_t>, Image&, std::string*);
using ImageEncoder = std::vector<uint8_t> (*)(const Image&);

inline int FuzzImageRoundTrip(const uint8_t* data, size_t size, ImageDecoder decode, ImageEncoder encode) {
  Image image;
  if (decode({data, size}, image, nullptr) != 0) return 0;
  if (image.width < 1 || image.height < 1 || image.width > kMaxImageSide ||
      image.height > kMaxImageSide ||
      image.pixels.size() != size_t(image.width) * size_t(image.height) * 4)
    __builtin_trap();
  if (image.pixels.size() > (size_t(1) << 22)) return 0;  // keep each run quick
  Image again;
  if (decode(encode(image), again, nullptr) != 0 || again.pixels != image.pixels) __builtin_trap();
  return 0;
}
