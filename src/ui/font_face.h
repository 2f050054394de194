// Face names as the game writes them ("Tahoma", "Lucida Console") turned into
// installed font files, and glyphs rasterised from them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FontMatch {
  std::string file;    // font file to open
  int index = 0;       // face index inside the file
  std::string family;  // family fontconfig chose ("DejaVu Sans")
  std::string style;   // "Book", "Regular", ...
};

// The best installed match for a face name, asked of fontconfig. Windows faces
// that are fixed-pitch fall back to a monospace family, everything else to
// fontconfig's own choice (a sans face). Empty only when no font is installed.
std::optional<FontMatch> ResolveFontFace(std::string_view faceName);

// One face at one pixel size: metrics and 8-bit coverage of single characters.
class GlyphRasterizer {
 public:
  GlyphRasterizer();
  ~GlyphRasterizer();
  GlyphRasterizer(const GlyphRasterizer&) = delete;
  GlyphRasterizer& operator=(const GlyphRasterizer&) = delete;

  // pixelHeight is the em height in pixels (the character height of a font
  // created with a negative height). False with a message when the file does
  // not open or is no scalable font.
  bool Open(const FontMatch& match, int pixelHeight, bool bold, bool italic, std::string& error);

  // Height of a text line: ascent plus descent, in pixels.
  int CellHeight() const { return ascent + descent; }
  int Ascent() const { return ascent; }

  // Advance width of a character in whole pixels.
  int Advance(char32_t c);

  // Adds the antialiased coverage of a character to a greyscale bitmap
  // (one byte per pixel, `stride` bytes a row) with its cell's top-left corner
  // at (x, y); nothing is written outside the clip box [clipLeft, clipRight) x
  // [clipTop, clipBottom), which the caller keeps inside the bitmap.
  void Draw(char32_t c, std::vector<uint8_t>& bitmap, int stride, int x, int y, int clipLeft,
            int clipTop, int clipRight, int clipBottom);

 private:
  struct Library;
  std::unique_ptr<Library> ft;
  int ascent = 0;
  int descent = 0;
  bool embolden = false;
};
