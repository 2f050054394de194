// The 16 fonts every part of the game shares, found by face name. Users keep
// slot numbers; the table is cleared whenever the graphics device is created.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "render/text_printer.h"
#include "ui/font2d.h"

class FontTable : public TextPrinter {
 public:
  static constexpr int kSlots = 16;
  // Longest text one draw formats, its terminator included.
  static constexpr size_t kTextBufferSize = 2048;

  FontTable();
  ~FontTable() override;
  FontTable(const FontTable&) = delete;
  FontTable& operator=(const FontTable&) = delete;

  // Slot of the first font with this face name, ignoring case and size; -1 if none.
  int Find(std::string_view face) const;
  // Find, else a new font in the first empty slot; 0 when every slot is taken.
  int GetOrCreate(std::string_view face, int size);
  void Clear();
  // Clear, then create fonts on this device from now on.
  void SetDevice(GraphicsDevice* device);
  // Fonts are made at their size times the device's interface scale; after
  // the scale changed (a resize) every font is made again in its slot.
  void Rescale();

  // Draws text in a slot's font; when centred, (x, y) is the centre of its
  // extent. 0 without drawing for a slot without font, else 1.
  int DrawText(int slot, float x, float y, bool centred, uint32_t colour, std::string_view text);
  // The same with printf formatting; text past 2047 characters is cut.
  int DrawTextFormat(int slot, float x, float y, bool centred, uint32_t colour, const char* format,
                     ...) __attribute__((format(printf, 7, 8)));

  // The font of that face (made at that size when it is new).
  void Print(std::string_view face, int size, float x, float y, bool centred, uint32_t colour,
             std::string_view text) override;

  // The slot's font when it was created, else null.
  Font2D* Get(int slot) const;
  // Height of one text line of the slot's font, 0 without font.
  int LineHeight(int slot) const;
  TextExtent GetTextExtent(int slot, std::string_view text) const;

 private:
  struct Holder {
    std::unique_ptr<Font2D> font;
    std::string face;  // set only when the font was created
    int size = 0;      // as asked for, before the interface scale
    std::array<char, kTextBufferSize> buffer{};
  };

  // The font of the holder's face and size at the device's scale; false when
  // the device cannot make it (reported).
  bool Make(Holder& holder, std::string_view face, int size);

  std::array<std::unique_ptr<Holder>, kSlots> holders;
  GraphicsDevice* device = nullptr;
};
