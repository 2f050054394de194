// gametool image: reads a picture as the game does (heightmaps, alpha maps).
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "files/image.h"
#include "files/image_write.h"
#include "files/paths.h"

namespace {

// Two arguments are refused, since an X needs its Y; with three, both must parse before the file
// is opened.
int RunImage(const std::vector<std::string>& args) {
  if (args.size() != 1 && args.size() != 3) {
    std::fprintf(stderr, "gametool image: expected FILE [X Y] (see gametool --help)\n");
    return 1;
  }
  int x = 0, y = 0;
  if (args.size() == 3 && (!ParseInt(args[1], x) || !ParseInt(args[2], y))) {
    std::fprintf(stderr, "gametool image: X and Y must be integers\n");
    return 1;
  }
  Image image;
  if (image.Read(args[0]) != 0) {
    std::fprintf(stderr, "cannot read image: %s\n", args[0].c_str());
    return 1;
  }
  std::printf("%dx%d\n", image.width, image.height);
  if (args.size() == 3) {
    // The size line is already printed by now, so a pixel outside the image still leaves it on
    // stdout and only the exit status tells. Pixels count from 0: a 4x3 image takes X 0 to 3 and Y
    // 0 to 2.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
      std::fprintf(stderr, "gametool image: pixel %d %d is outside the %dx%d image\n", x, y,
                   image.width, image.height);
      return 1;
    }
    // Rows follow each other without padding, four bytes a pixel: pixel 2 1 of a 4x3 image starts
    // at (1 * 4 + 2) * 4 = 24. The size_t casts keep the product from overflowing an int.
    const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    std::printf("%d %d %d %d\n", p[0], p[1], p[2], p[3]);
  }
  return 0;
}

int RunConvert(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "gametool image convert: expected IN OUT (see gametool --help)\n");
    return 1;
  }
  Image image;
  if (image.Read(args[0]) != 0) {
    std::fprintf(stderr, "cannot read image: %s\n", args[0].c_str());
    return 1;
  }
  // The game reads no alpha from a BMP (its fourth byte is padding, 0 in a
  // screenshot): its pixels are opaque.
  const std::string& in = args[0];
  // The length test comes first because size() - 4 would wrap on a shorter name. The loop starts
  // at byte 3, the alpha of the first pixel.
  if (in.size() > 4 && paths::EqualsIgnoreCase(std::string_view(in).substr(in.size() - 4), ".bmp"))
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  if (!WriteImage(args[1], image)) {
    std::fprintf(stderr, "cannot write %s (a .bmp, .png or .tga name)\n", args[1].c_str());
    return 1;
  }
  return 0;
}

Command image{"image", "FILE [X Y]                    size, and the b g r a bytes of pixel X Y",
              RunImage};
Command convert{"image convert", "IN OUT                IN written as OUT's type (bmp, png, tga); a BMP is opaque",
                RunConvert};

}  // namespace
