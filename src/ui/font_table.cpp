/*
 * Shares fonts between callers through slot numbers. Print looks the face up, makes the font if it
 * is new and draws with it; other callers may keep the slot and draw directly. A slot number stays
 * good until Clear, because Rescale swaps the font inside its holder and leaves the holder where
 * it is. New fonts need a device, so SetDevice comes before the first request.
 */
#include "ui/font_table.h"

#include <cstdarg>
#include <cstdio>

#include "render/graphics_device.h"
#include "files/paths.h"

FontTable::FontTable() = default;
FontTable::~FontTable() = default;

int FontTable::Find(std::string_view face) const {
  for (int i = 0; i < kSlots; ++i) {
    const Holder* h = holders[static_cast<size_t>(i)].get();
    // Holders whose font could not be made have an empty face and are passed over.
    if (h && !h->face.empty() && paths::EqualsIgnoreCase(h->face, face)) return i;
  }
  return -1;
}

int FontTable::GetOrCreate(std::string_view face, int size) {
  const int found = Find(face);
  // The size is not compared: a face made at 12 and later asked for at 20 comes back at 12.
  if (found >= 0) return found;
  for (int i = 0; i < kSlots; ++i) {
    auto& slot = holders[static_cast<size_t>(i)];
    if (slot) continue;
    slot = std::make_unique<Holder>();
    // A holder without a font keeps its slot with no face, so a later
    // request for the face tries again in the next slot.
    if (device && Make(*slot, face, size)) {
      slot->face = face;
      slot->size = size;
    }
    return i;
  }
  return 0;
}

// The new font is finished before the holder is touched, so on failure the holder keeps the font
// it had. Adding 0.5 rounds the scaled size: 13 at scale 1.25 is 16.25 and becomes 16.
bool FontTable::Make(Holder& holder, std::string_view face, int size) {
  const int scaled = static_cast<int>(static_cast<float>(size) * device->InterfaceScale() + 0.5f);
  auto font = std::make_unique<Font2D>(face, scaled, 0);
  std::string error;
  int32_t result = font->CreateDeviceObjects(*device, error);
  if (result == 0) result = font->RestoreDeviceObjects(error);
  if (result != 0) {
    std::fprintf(stderr, "Font2D: %s\n", error.c_str());
    device->ReportError(result, "Font2D Init Error: ");
    return false;
  }
  if (holder.font) holder.font->ReleaseDeviceObjects();
  holder.font = std::move(font);
  return true;
}

void FontTable::Rescale() {
  if (!device) return;
  const float scale = device->InterfaceScale();
  for (auto& h : holders) {
    if (!h || !h->font || h->face.empty()) continue;
    const int scaled = static_cast<int>(static_cast<float>(h->size) * scale + 0.5f);
    // Only a changed rounded size is worth a new atlas; a small change of scale can leave it the
    // same.
    if (scaled != h->font->Height()) Make(*h, h->face, h->size);
  }
}

void FontTable::Clear() {
  for (auto& h : holders) {
    if (h && h->font) h->font->ReleaseDeviceObjects();
    h.reset();
  }
}

void FontTable::SetDevice(GraphicsDevice* newDevice) {
  // The old fonts release their device objects before the pointer moves to the new device.
  Clear();
  device = newDevice;
}

void FontTable::Print(std::string_view face, int size, float x, float y, bool centred,
                      uint32_t colour, std::string_view text) {
  DrawText(GetOrCreate(face, size), x, y, centred, colour, text);
}

Font2D* FontTable::Get(int slot) const {
  if (slot < 0 || slot >= kSlots) return nullptr;
  const Holder* h = holders[static_cast<size_t>(slot)].get();
  return h ? h->font.get() : nullptr;
}

// A single space is enough to measure one line.
int FontTable::LineHeight(int slot) const { return GetTextExtent(slot, " ").height; }

TextExtent FontTable::GetTextExtent(int slot, std::string_view text) const {
  const Font2D* font = Get(slot);
  return font ? font->GetTextExtent(text) : TextExtent{};
}

int FontTable::DrawText(int slot, float x, float y, bool centred, uint32_t colour,
                        std::string_view text) {
  Font2D* font = Get(slot);
  if (!font) return 0;
  if (centred) {
    const TextExtent extent = font->GetTextExtent(text);
    // Halving as integers keeps the shift in whole pixels: a width of 101 moves the text by 50.
    x -= static_cast<float>(extent.width / 2);
    y -= static_cast<float>(extent.height / 2);
  }
  font->DrawText(x, y, colour, text, 0);
  return 1;
}

int FontTable::DrawTextFormat(int slot, float x, float y, bool centred, uint32_t colour,
                              const char* format, ...) {
  if (!Get(slot)) return 0;
  // Get has already checked the range and the holder, so the dereference holds. Each slot formats
  // into its own buffer.
  Holder& h = *holders[static_cast<size_t>(slot)];
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(h.buffer.data(), h.buffer.size(), format, args);
  va_end(args);
  // A negative count is a formatting error; a text that is too long gives a positive count and is
  // drawn cut.
  if (written < 0) return 0;
  return DrawText(slot, x, y, centred, colour, h.buffer.data());
}
