// The interface skin. The interface draws with point sampling, so the images
// are made for the sizes they are shown at: buttons are stretched to 180 x 20
// (their outermost rows and columns survive that), the title strip (15 pixels
// high) and the console backgrounds are repeated at their own size and tile,
// and the cursor is drawn 16 x 16 centred on the pointer.
#include <cmath>
#include <utility>

#include "bake.h"
#include "noise.h"

namespace bake {

namespace {

struct ButtonLook {
  Rgb top, bottom, edgeTopLeft, edgeBottomRight;
  float alpha;
};

Image Button(const ButtonLook& look) {
  const int w = 128, h = 32;
  Image image = MakeImage(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgb c = Mix(look.top, look.bottom, float(y) / (h - 1));
      if (y < h / 2) c = Add(c, {10, 12, 16});  // a soft gloss on the upper half
      if (y == 0 || x == 0) c = look.edgeTopLeft;
      if (y == h - 1 || x == w - 1) c = look.edgeBottomRight;
      // Corners cut away.
      bool corner = (x + y < 2) || (w - 1 - x + y < 2) || (x + h - 1 - y < 2) ||
                    (w - 1 - x + h - 1 - y < 2);
      Put(image, x, y, c, corner ? 0.0f : look.alpha);
    }
  }
  return image;
}

Image TitleStrip() {
  const int w = 64, h = 16;
  Image image = MakeImage(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgb c = Mix({112, 136, 186}, {38, 52, 92}, float(y) / 14.0f);
      if (y == 0) c = {178, 196, 236};
      if (y >= 14) c = {14, 18, 34};
      Put(image, x, y, c, 0.94f);
    }
  }
  return image;
}

// A dark tiling background with a faint grain, so that white text stays legible.
Image ConsoleBackground(Rgb base, float alpha, uint32_t seed) {
  const int size = 64;
  Image image = MakeImage(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float n = Fbm((x + 0.5f) / 16.0f, (y + 0.5f) / 16.0f, seed, 3, 0.5f, 4, 4);
      Put(image, x, y, Scale(base, 1.0f + 0.25f * n), alpha);
    }
  }
  return image;
}

// A white ring and dot outlined in black, centred where the pointer is.
Image Cursor() {
  const int size = 16;
  Image image = MakeImage(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float dx = x + 0.5f - 8.0f, dy = y + 0.5f - 8.0f;
      float r = std::sqrt(dx * dx + dy * dy);
      float ring = std::fabs(r - 5.5f);
      if (ring < 0.8f || r < 1.2f) {
        Put(image, x, y, {255, 255, 255}, 1.0f);
      } else if (ring < 1.8f || r < 2.3f) {
        Put(image, x, y, {0, 0, 0}, 1.0f);
      } else {
        Put(image, x, y, {0, 0, 0}, 0.0f);
      }
    }
  }
  return image;
}

// Adds an image and its alpha map ("<name>_a.<alphaExtension>").
void AddWithAlpha(Bundle& out, const char* name, const char* extension,
                  const char* alphaExtension, Image image) {
  std::string base = std::string("..\\art\\ui\\") + name;
  out.AddImage(base + "_a." + alphaExtension, AlphaMap(image));
  out.AddImage(base + "." + extension, std::move(image));
}

}  // namespace

void BakeUi(Bundle& out) {
  AddWithAlpha(out, "button", "bmp", "bmp",
               Button({{82, 104, 148}, {34, 46, 78}, {168, 188, 228}, {12, 16, 30}, 0.92f}));
  AddWithAlpha(out, "button_pressed", "bmp", "bmp",
               Button({{128, 160, 214}, {66, 92, 148}, {12, 16, 30}, {190, 210, 245}, 0.96f}));
  AddWithAlpha(out, "title", "tga", "bmp", TitleStrip());
  AddWithAlpha(out, "console", "png", "png", ConsoleBackground({12, 22, 44}, 0.8f, 1000));
  AddWithAlpha(out, "console_inactive", "png", "png",
               ConsoleBackground({16, 18, 26}, 0.55f, 1001));
  AddWithAlpha(out, "cursor", "tga", "bmp", Cursor());
}

}  // namespace bake
