/*
 * Turns a face name into an installed font file with fontconfig, then rasterises single characters
 * of that file with FreeType into a bitmap the caller owns. ResolveFontFace gives the path and
 * face index that Open loads; Open also fixes the pixel size and the metrics Draw uses to find the
 * baseline. Until a face is open, Advance gives 0 and Draw leaves the bitmap as it was. Advance
 * and Draw both load into the face's one glyph slot, so a loaded glyph lasts only until the next
 * load.
 */
#include "ui/font_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <array>
#include <cstdlib>

#include "files/paths.h"

namespace {

// Fixed-pitch Windows faces. fontconfig's own rules already map Arial, Courier
// New and Times New Roman to metric twins; for the rest a generic family keeps
// a console face a console face.
constexpr std::array<std::string_view, 5> kMonospaceFaces = {
    "Lucida Console", "Courier", "Courier New", "Consolas", "Fixedsys"};

std::string PatternString(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  // The string belongs to the pattern, so it is copied here; the caller destroys the pattern soon
  // after.
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

// A failed start is remembered as well: later calls return false without trying again.
bool StartFontconfig() {
  // Started once; its caches are handed back at exit so that nothing stays.
  static const bool started = [] {
    if (!FcInit()) return false;
    std::atexit(FcFini);
    return true;
  }();
  return started;
}

}  // namespace

std::optional<FontMatch> ResolveFontFace(std::string_view faceName) {
  if (!StartFontconfig()) return std::nullopt;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return std::nullopt;
  // The name goes in as a plain family string, never through FcNameParse, so
  // ':' or '-' in a face name is only a character.
  const std::string family(faceName);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // Families count in the order they are added, so the asked name still comes before the monospace
  // fallback.
  for (std::string_view mono : kMonospaceFaces)
    if (paths::EqualsIgnoreCase(mono, faceName))
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions have to run before FcFontMatch: they add the configured aliases and fill in
  // the defaults the matcher compares.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!found) return std::nullopt;
  FontMatch match;
  match.file = PatternString(found, FC_FILE);
  match.family = PatternString(found, FC_FAMILY);
  match.style = PatternString(found, FC_STYLE);
  int index = 0;
  if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch) match.index = index;
  FcPatternDestroy(found);
  // A match without a file gives Open nothing to load, so it counts as no match.
  if (match.file.empty()) return std::nullopt;
  return match;
}

struct GlyphRasterizer::Library {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  bool italic = false;
};

GlyphRasterizer::GlyphRasterizer() : ft(std::make_unique<Library>()) {}

GlyphRasterizer::~GlyphRasterizer() {
  // The face goes first: FT_Done_FreeType frees the library's remaining faces itself, and
  // releasing one afterwards would touch freed memory.
  if (ft->face) FT_Done_Face(ft->face);
  if (ft->library) FT_Done_FreeType(ft->library);
}

bool GlyphRasterizer::Open(const FontMatch& match, int pixelHeight, bool bold, bool italic,
                           std::string& error) {
  if (!ft->library && FT_Init_FreeType(&ft->library)) {
    error = "FreeType did not start";
    return false;
  }
  // The library is kept from one Open to the next; only the face is replaced.
  if (ft->face) {
    FT_Done_Face(ft->face);
    ft->face = nullptr;
  }
  if (FT_New_Face(ft->library, match.file.c_str(), match.index, &ft->face)) {
    ft->face = nullptr;
    error = "cannot open font file " + match.file;
    return false;
  }
  if (!FT_IS_SCALABLE(ft->face)) {
    error = "not a scalable font: " + match.file;
    return false;
  }
  if (FT_Set_Pixel_Sizes(ft->face, 0, static_cast<FT_UInt>(std::max(pixelHeight, 1)))) {
    error = "font size not supported: " + match.file;
    return false;
  }
  const FT_Size_Metrics& m = ft->face->size->metrics;
  // FreeType metrics are in 1/64 pixel, and adding 63 before the shift rounds up so that no row is
  // lost: 1000 (15.6 pixels) becomes 16. The descender is negative below the baseline, hence the
  // sign change: -250 becomes 4.
  ascent = static_cast<int>((m.ascender + 63) >> 6);
  descent = static_cast<int>((-m.descender + 63) >> 6);
  embolden = bold;
  ft->italic = italic;
  return true;
}

int GlyphRasterizer::Advance(char32_t c) {
  if (!ft->face || FT_Load_Char(ft->face, c, FT_LOAD_DEFAULT)) return 0;
  // Emboldening widens the advance, so it is applied here just as in Draw to keep spacing and
  // picture in step.
  if (embolden) FT_GlyphSlot_Embolden(ft->face->glyph);
  // Adding half of 64 rounds to the nearest pixel: 540 gives 8, 552 gives 9.
  return static_cast<int>((ft->face->glyph->advance.x + 32) >> 6);
}

void GlyphRasterizer::Draw(char32_t c, std::vector<uint8_t>& bitmap, int stride, int x, int y,
                           int clipLeft, int clipTop, int clipRight, int clipBottom) {
  if (!ft->face || FT_Load_Char(ft->face, c, FT_LOAD_DEFAULT)) return;
  FT_GlyphSlot slot = ft->face->glyph;
  // Both effects work on the outline, so they come before FT_Render_Glyph turns it into pixels.
  if (embolden) FT_GlyphSlot_Embolden(slot);
  if (ft->italic) FT_GlyphSlot_Oblique(slot);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return;
  const FT_Bitmap& glyph = slot->bitmap;
  if (glyph.pixel_mode != FT_PIXEL_MODE_GRAY) return;
  const int originX = x + slot->bitmap_left;
  // bitmap_top counts upwards from the baseline, which lies ascent rows below y. With y 10, ascent
  // 16 and bitmap_top 12 the first row lands on 14.
  const int originY = y + ascent - slot->bitmap_top;
  for (int row = 0; row < static_cast<int>(glyph.rows); ++row) {
    const int py = originY + row;
    if (py < clipTop || py >= clipBottom) continue;
    const uint8_t* src = glyph.buffer + static_cast<ptrdiff_t>(row) * glyph.pitch;
    for (int col = 0; col < static_cast<int>(glyph.width); ++col) {
      const int px = originX + col;
      if (px < clipLeft || px >= clipRight) continue;
      uint8_t& dst = bitmap[static_cast<size_t>(py) * stride + px];
      // The larger coverage wins, so a glyph reaching into its neighbour's pixels does not erase
      // what is already there.
      dst = std::max(dst, src[col]);
    }
  }
}
