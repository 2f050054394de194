// Writers for the image formats the game reads: the content baker, the
// screenshots and the test fixtures make their files with these.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "files/image.h"

// Each encoder gives no bytes for an image without pixels, with a side over
// kMaxImageSide or whose pixel array does not match its size.

// 32-bit uncompressed Windows bitmap, bottom-up rows (alpha byte kept).
std::vector<uint8_t> EncodeBmp(const Image& image);
// 8-bit RGBA PNG (RGB when every alpha is 255).
std::vector<uint8_t> EncodePng(const Image& image);
// Uncompressed true-colour Targa, 32 bits, bottom-up rows.
std::vector<uint8_t> EncodeTga(const Image& image);

// Encodes by the path's extension ("bmp", "png", "tga") and writes the game
// path atomically, creating missing directories; false on failure.
bool WriteImage(std::string_view path, const Image& image);
