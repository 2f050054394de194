/*
 * Checks how a face name is resolved to a font file, how its glyphs are packed into a 4-bit alpha
 * atlas, and how strings become quads and extents. Most tests rasterize a font first and then read
 * glyph boxes, which hold fractions of the atlas side, so they are multiplied by 256 to get
 * pixels. Quads and extents are checked against those boxes rather than fixed widths, so the tests
 * hold whichever installed font stands in for the face.
 */
#include "ui/font2d.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/font_face.h"

namespace {

// A maxWidth of 0 sets no limit on the atlas. A failed rasterization is reported with its error
// text, but the font is still returned and the test goes on.
std::unique_ptr<Font2D> Rasterized(std::string_view face, int height, int maxWidth = 0) {
  auto font = std::make_unique<Font2D>(face, height, 0);
  std::string error;
  EXPECT_TRUE(font->Rasterize(maxWidth, error)) << error;
  return font;
}

TEST(FontFace, GameFacesResolveToInstalledFonts) {
  struct Case {
    const char* face;
    const char* family;
  };
  // Arial has a metric twin; console faces stay fixed-pitch.
  for (const Case& c : {Case{"Arial", "Liberation Sans"}, Case{"Lucida Console", "Mono"},
                        Case{"Tahoma", ""}, Case{"Verdana", ""}, Case{"No Such Face: 12", ""}}) {
    const auto match = ResolveFontFace(c.face);
    ASSERT_TRUE(match) << c.face;
    EXPECT_FALSE(match->file.empty()) << c.face;
    EXPECT_NE(match->family.find(c.family), std::string::npos) << c.face << " -> " << match->family;
  }
}

TEST(Font2D, AtlasSideFollowsPointSize) {
  // The pairs sit on both sides of each step: 20 still fits 256 while 21 needs 512, and 40 fits
  // 512 while 41 needs 1024.
  for (auto [points, side] : {std::pair{8, 256}, {20, 256}, {21, 512}, {30, 512}, {40, 512},
                              {41, 1024}}) {
    EXPECT_EQ(Font2D::AtlasSide(points), side) << points;
  }
  const auto bigFont = Rasterized("Tahoma", 41);
  const Font2D& big = *bigFont;
  EXPECT_EQ(big.TextureWidth(), 1024);
  EXPECT_FLOAT_EQ(big.TextScale(), 1.0f);
  EXPECT_EQ(big.CharacterHeight(), 55);  // 41 * 96 / 72 = 54.67, rounded
}

TEST(Font2D, SmallDeviceShrinksAtlasAndKeepsScreenSize) {
  const auto fullFont = Rasterized("Tahoma", 41);
  const auto clampedFont = Rasterized("Tahoma", 41, 512);
  const Font2D& full = *fullFont;
  const Font2D& clamped = *clampedFont;
  EXPECT_EQ(clamped.TextureWidth(), 512);
  EXPECT_EQ(clamped.TextureHeight(), 512);
  // 41 points want a 1024 atlas, so a 512 limit gives 512 / 1024 = 0.5, and glyphs are rasterized
  // at 48 instead of 96 dots per inch.
  EXPECT_FLOAT_EQ(clamped.TextScale(), 0.5f);
  EXPECT_EQ(clamped.CharacterHeight(), 27);  // 41 * 48 / 72
  // Drawn and measured at about the size the full atlas gives.
  const TextExtent a = full.GetTextExtent("Hello");
  const TextExtent b = clamped.GetTextExtent("Hello");
  // Glyph sizes are rounded separately at each scale, so the extents may differ by up to an
  // eighth.
  EXPECT_NEAR(b.width, a.width, a.width / 8);
  EXPECT_NEAR(b.height, a.height, a.height / 8);
}

TEST(Font2D, AtlasHoldsFourBitAlphaOfWhiteGlyphs) {
  const auto owned = Rasterized("Tahoma", 8);
  const Font2D& font = *owned;
  ASSERT_EQ(font.Atlas().size(), 256u * 256u);
  int covered = 0;
  for (uint16_t texel : font.Atlas()) {
    if (!texel) continue;
    ++covered;
    // The low twelve bits are the colour, full white; coverage lives in the top four. A texel
    // without coverage must be zero as a whole, which is why the loop can skip it.
    ASSERT_EQ(texel & 0x0FFF, 0x0FFF);
    ASSERT_NE(texel >> 12, 0);
  }
  EXPECT_GT(covered, 500);
  // The space cell stays empty; 'M' has ink inside its own box.
  auto inkIn = [&](int c) {
    const GlyphBox& g = font.Glyph(c);
    int ink = 0;
    for (int y = int(g.top * 256); y < int(g.bottom * 256); ++y)
      for (int x = int(g.left * 256); x < int(g.right * 256); ++x) ink += font.Atlas()[y * 256 + x] != 0;
    return ink;
  };
  EXPECT_EQ(inkIn(' '), 0);
  EXPECT_GT(inkIn('M'), 10);
  EXPECT_EQ(font.Glyph(127).right, 0.0f);  // never laid out
}

TEST(Font2D, GlyphsAreLaidOutInRowsWithOnePixelGaps) {
  const auto owned = Rasterized("Tahoma", 8);
  const Font2D& font = *owned;
  const float line = (font.Glyph(' ').bottom - font.Glyph(' ').top) * 256;
  EXPECT_EQ(font.Glyph(' ').left, 0.0f);
  EXPECT_EQ(font.Glyph(' ').top, 0.0f);
  for (int c = 33; c < 127; ++c) {
    const GlyphBox& prev = font.Glyph(c - 1);
    const GlyphBox& g = font.Glyph(c);
    if (g.top == prev.top) {
      // Boxes exclude the gap, so the next glyph in a row starts one pixel past the previous right
      // edge.
      EXPECT_FLOAT_EQ(g.left * 256, prev.right * 256 + 1) << char(c);
    } else {
      EXPECT_EQ(g.left, 0.0f) << char(c);
      EXPECT_FLOAT_EQ(g.top * 256, prev.top * 256 + line + 1) << char(c);
    }
    EXPECT_LE(g.right, 1.0f);
  }
}

TEST(Font2D, QuadsAndExtentOfLinesAndOddCharacters) {
  const auto owned = Rasterized("Tahoma", 8);
  const Font2D& font = *owned;
  const float line = (font.Glyph(' ').bottom - font.Glyph(' ').top) * 256;
  const float widthA = (font.Glyph('A').right - font.Glyph('A').left) * 256;

  std::vector<FontVertex> v;
  font.BuildQuads(10, 20, 0xFF00FF00, "A\nA", v);
  // Two glyphs of six vertices each; the line break adds none. Vertex 7 is therefore the top-left
  // corner of the second quad.
  ASSERT_EQ(v.size(), 12u);
  // Positions are shifted by half a pixel, 10 - 0.5 = 9.5, so that texels line up with pixels.
  EXPECT_FLOAT_EQ(v[1].x, 9.5f);  // top-left corner of the first quad
  EXPECT_FLOAT_EQ(v[1].y, 19.5f);
  EXPECT_FLOAT_EQ(v[2].x, 9.5f + widthA);
  EXPECT_FLOAT_EQ(v[7].x, 9.5f);  // second line back at the start
  EXPECT_FLOAT_EQ(v[7].y, 19.5f + line);
  EXPECT_EQ(v[0].color, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(v[0].z, 0.9f);
  EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);

  v.clear();
  // The literal is split before the last A because it would otherwise be read as another hex digit
  // of \x01.
  font.BuildQuads(10, 20, 0xFFFFFFFF, "A\x80\xff\x01" "A", v);
  ASSERT_EQ(v.size(), 12u);
  EXPECT_FLOAT_EQ(v[7].x, 9.5f + widthA);  // skipped characters do not advance

  const TextExtent one = font.GetTextExtent("AA");
  EXPECT_EQ(one.width, int(2 * widthA));
  EXPECT_EQ(one.height, int(line));
  const TextExtent two = font.GetTextExtent("A\nAAA\x90\x05");
  // The widest line sets the width, here three letters, and the two trailing odd bytes add
  // nothing.
  EXPECT_EQ(two.width, int(3 * widthA));
  EXPECT_EQ(two.height, int(2 * line));
}

}  // namespace
