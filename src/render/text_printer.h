// Text on the screen in a font chosen by face name and height. The
// application's font table implements it; the graphics device hands it to the
// world and the entities, which draw captions and head-up displays.
#pragma once

#include <cstdint>
#include <string_view>

class TextPrinter {
 public:
  virtual ~TextPrinter() = default;
  // colour is 0xAARRGGBB; when centred, (x, y) is the centre of the text.
  virtual void Print(std::string_view face, int size, float x, float y, bool centred,
                     uint32_t colour, std::string_view text) = 0;
};
