// What the baker produces, and the small colour and pixel helpers that its
// generators share.
#pragma once

#include <string>
#include <vector>

#include "files/image.h"

namespace bake {

struct Rgb {
  float r = 0.0f, g = 0.0f, b = 0.0f;  // 0..255
};

Rgb Mix(Rgb a, Rgb b, float t);
Rgb Scale(Rgb c, float f);
Rgb Add(Rgb a, Rgb b);

// Files to write, by game path ("..\maps\canyon\height.png").
struct Bundle {
  struct ImageFile {
    std::string path;
    Image image;
  };
  struct RawFile {
    std::string path;
    std::string bytes;
  };
  std::vector<ImageFile> images;
  std::vector<RawFile> files;

  void AddImage(std::string path, Image image);
  void AddFile(std::string path, std::string bytes);
  // Moves the other bundle's files to the end of this one's.
  void Append(Bundle&& other);
};

// An opaque black image of the given size.
Image MakeImage(int width, int height);
// Stores a colour (0..255 channels, rounded and clamped) and an alpha (0..1).
void Put(Image& image, int x, int y, Rgb c, float alpha = 1.0f);
// A grey byte in all three colour channels, opaque.
void PutGrey(Image& image, int x, int y, int value);
// The alpha channel of an image as an opaque grey image: the alpha map the
// texture cache reads beside a texture.
Image AlphaMap(const Image& image);

}  // namespace bake
