/*
 * Feeds hand-built bitmap, Targa and PNG files to the three decoders and to Image::Read, then
 * sends pictures through the encoders and WriteImage and reads them back. The decoder tests fill a
 * BmpFile, TgaFile or PngFile, turn it into bytes with the matching Make function and pass tables
 * of such cases to ExpectDecodes or ExpectFails. A read gives 0 on success and kEFail on failure,
 * and a failed one has to leave its target image alone. The tests by name put the same kind of
 * bytes into a temporary game folder, which adds the choice of decoder and the reason text to what
 * is checked. The writer tests lean on the decoders, so a decoder fault can show up there too.
 */
#include "files/image.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <climits>

#include "files/image_write.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace {

using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB, rows top to bottom
using Decoder = int32_t (*)(std::span<const uint8_t>, Image&, std::string*);

// Flattens the image row by row through PixelAt, so that expected tables can be written in reading
// order: pixel (x, y) lands at index y * width + x.
Pixels AllPixels(const Image& image) {
  Pixels out;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) out.push_back(PixelAt(image, x, y));
  return out;
}

// A record that a failed read must leave exactly as it was.
Image Sentinel() {
  // One pixel with four different bytes, so a cleared image, a resized one or one with swapped
  // channels would all differ from it.
  return MakeImage(1, 1, [](int, int) { return 0x12345678u; });
}

// Uses EXPECT throughout, so a decoder that changed both the size and the pixels before failing
// shows each difference in one run.
void ExpectUnchanged(const Image& image) {
  EXPECT_EQ(image.width, 1);
  EXPECT_EQ(image.height, 1);
  EXPECT_EQ(AllPixels(image), Pixels{0x12345678u});
}

// One file that must decode. The pixels hold width * height values in the order of AllPixels, and
// the name labels the case in failure messages.
struct DecodeCase {
  const char* name;
  std::vector<uint8_t> file;
  int width;
  int height;
  Pixels pixels;
};

// Each case starts from a fresh Image, so nothing carries over from the one before. A decode that
// fails ends the helper through ASSERT_EQ and skips the remaining cases of its table, since an
// image that was not read has nothing to compare. The null third argument means that the decoders
// must work without a place for the reason.
void ExpectDecodes(Decoder decode,
                   const std::vector<DecodeCase>& cases) {
  for (const DecodeCase& c : cases) {
    Image image;
    ASSERT_EQ(decode(c.file, image, nullptr), 0) << c.name;
    EXPECT_EQ(image.width, c.width) << c.name;
    EXPECT_EQ(image.height, c.height) << c.name;
    EXPECT_EQ(AllPixels(image), c.pixels) << c.name;
  }
}

// One file that must be refused; the name says what is wrong with it.
struct FailCase {
  const char* name;
  std::vector<uint8_t> file;
};

// Goes on after a failed case, unlike ExpectDecodes, so one run lists every file that was wrongly
// accepted or that disturbed the sentinel.
void ExpectFails(Decoder decode,
                 const std::vector<FailCase>& cases) {
  for (const FailCase& c : cases) {
    Image image = Sentinel();
    EXPECT_EQ(decode(c.file, image, nullptr), kEFail) << c.name;
    ExpectUnchanged(image);
  }
}

// Drops fromEnd bytes from the tail of its own copy, leaving the caller's bytes whole. fromEnd
// must not exceed the size: the unsigned subtraction would wrap round to a huge length.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t fromEnd) {
  bytes.resize(bytes.size() - fromEnd);
  return bytes;
}

// --- Windows bitmaps ---

BmpFile Bmp24(int32_t width, int32_t height, const std::vector<uint32_t>& values) {
  // A negative height goes into the header as it is, which marks a top-down bitmap, while the rows
  // are packed by its absolute value. The values are in file order, so for a positive height the
  // first ones given are the bottom row of the picture.
  BmpFile b;
  b.width = width;
  b.height = height;
  b.data = PackBmpRows(width, height < 0 ? -height : height, 24, values);
  return b;
}

BmpFile Indexed(int bits, int32_t width, int32_t height, std::vector<uint32_t> palette,
                const std::vector<uint32_t>& indices) {
  // Also serves 16 and 32 bits with an empty palette; the values are then raw pixels and not
  // indices.
  BmpFile b;
  b.width = width;
  b.height = height;
  b.bitsPerPixel = uint16_t(bits);
  b.palette = std::move(palette);
  b.data = PackBmpRows(width, height < 0 ? -height : height, bits, indices);
  return b;
}

BmpFile Fields(int bits, uint32_t headerSize, std::vector<uint32_t> masks,
               const std::vector<uint32_t>& values) {
  // A single row as wide as the number of values. Compression 3 marks a bitmap whose channels are
  // picked out by the masks, given in the order red, green, blue.
  BmpFile b;
  b.width = int32_t(values.size());
  b.bitsPerPixel = uint16_t(bits);
  b.compression = 3;
  b.headerSize = headerSize;
  b.masks = std::move(masks);
  b.data = PackBmpRows(b.width, 1, bits, values);
  return b;
}

BmpFile Rle(int bits, int32_t width, int32_t height, std::vector<uint32_t> palette,
            std::vector<uint8_t> data) {
  // Compression 1 is the run-length code for 8 bits and 2 the one for 4 bits. The data goes in as
  // given, so a caller can write broken codes as well as good ones.
  BmpFile b;
  b.width = width;
  b.height = height;
  b.bitsPerPixel = uint16_t(bits);
  b.compression = bits == 8 ? 1 : 2;
  b.palette = std::move(palette);
  b.data = std::move(data);
  return b;
}

// Five-bit and six-bit channels are stretched to the full byte: 31 becomes 255 and 1 becomes 8,
// while 1 of the six-bit green (0x0020) becomes 4. The expected values have a zero top byte even
// where the file carries one, as 0x80112233 reads as 0x112233.
TEST(DecodeBmp, ReadsEveryDepthAndRowOrderTopDownWithAlphaZero) {
  const std::vector<uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
  // The 12-byte core header is the oldest form, with palette entries of three bytes instead of
  // four. The indices run 1, 0, so the two colours must come out swapped.
  BmpFile core = Indexed(8, 2, 1, {0x102030, 0x405060}, {1, 0});
  core.headerSize = 12;
  BmpFile v5 = Bmp24(1, 1, {0xABCDEF});
  v5.headerSize = 124;
  // The palette handed over has grey at index 4, yet black is expected there: the count of used
  // colours sets the limit, and an index beyond it reads as black without failing the file.
  BmpFile fewColors = Indexed(8, 3, 1, pal, {1, 4, 200});
  fewColors.colorsUsed = 2;  // index 4 and 200 lie outside the used colours
  ExpectDecodes(
      DecodeBmp,
      {
          // Rows are stored bottom first: the file's first row is the image's last.
          {"24 bottom-up",
           MakeBmp(Bmp24(3, 2, {0x000001, 0x000002, 0x000003, 0x0000AA, 0x0000BB, 0x0000CC})),
           3,
           2,
           {0xAA, 0xBB, 0xCC, 0x01, 0x02, 0x03}},
          {"24 top-down",
           MakeBmp(Bmp24(3, -2, {0x000001, 0x000002, 0x000003, 0x0000AA, 0x0000BB, 0x0000CC})),
           3,
           2,
           {0x01, 0x02, 0x03, 0xAA, 0xBB, 0xCC}},
          {"1 bit across a byte",
           MakeBmp(Indexed(1, 9, 1, {0x000000, 0xFFFFFF}, {1, 0, 0, 0, 0, 0, 0, 1, 1})),
           9,
           1,
           {0xFFFFFF, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 0xFFFFFF}},
          {"4 bit",
           MakeBmp(Indexed(4, 3, 1, pal, {1, 2, 3})),
           3,
           1,
           {0xFF0000, 0x00FF00, 0x0000FF}},
          {"8 bit, short palette", MakeBmp(fewColors), 3, 1, {0xFF0000, 0, 0}},
          {"core header", MakeBmp(core), 2, 1, {0x405060, 0x102030}},
          {"16 bit 5-5-5",
           MakeBmp(Indexed(16, 4, 1, {}, {0x7FFF, 0x001F, 0x03E0, 0x7C00})),
           4,
           1,
           {0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000}},
          {"16 bit 5-5-5, 1 -> 8", MakeBmp(Indexed(16, 1, 1, {}, {0x0001})), 1, 1, {0x000008}},
          {"16 bit 5-6-5 fields",
           MakeBmp(Fields(16, 40, {0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x07E0, 0x0020})),
           3,
           1,
           {0xFFFFFF, 0x00FF00, 0x000400}},
          {"32 bit plain drops alpha",
           MakeBmp(Indexed(32, 1, 1, {}, {0x80112233})),
           1,
           1,
           {0x112233}},
          {"32 bit fields in a V3 header",
           MakeBmp(Fields(32, 56, {0x0000FF, 0x00FF00, 0xFF0000}, {0x00332211})),
           1,
           1,
           {0x112233}},
          {"24 bit V5 header", MakeBmp(v5), 1, 1, {0xABCDEF}},
      });
}

// A pair (n, v) with n above zero repeats v n times; after a zero, 0 ends the line, 1 ends the
// bitmap, 2 is a delta and 3 or more counts literal indices. In the first case {3, 1} paints three
// red pixels of a row of four, and the fourth keeps index 0, black.
TEST(DecodeBmp, ReadsRunLengthBitmaps) {
  const std::vector<uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  ExpectDecodes(
      DecodeBmp,
      {
          // Bottom row: a run of three 1s and end of line; top row: an absolute
          // run of three (padded to 16 bits) then end of bitmap.
          {"rle8 runs and absolute",
           MakeBmp(Rle(8, 4, 2, pal, {3, 1, 0, 0, 0, 3, 2, 3, 2, 0, 0, 1})),
           4,
           2,
           {0x00FF00, 0x0000FF, 0x00FF00, 0, 0xFF0000, 0xFF0000, 0xFF0000, 0}},
          // A delta of (2, 1) from the bottom-left leaves the skipped pixels black.
          {"rle8 delta",
           MakeBmp(Rle(8, 3, 2, pal, {0, 2, 2, 1, 1, 3, 0, 1})),
           3,
           2,
           {0, 0, 0x0000FF, 0, 0, 0}},
          // Runs past the row's end are cut, not wrapped.
          {"rle8 clipped run",
           MakeBmp(Rle(8, 2, 1, pal, {5, 1, 0, 1})),
           2,
           1,
           {0xFF0000, 0xFF0000}},
          // Nibbles alternate within a run; an absolute run of three takes two bytes.
          {"rle4",
           MakeBmp(Rle(4, 5, 1, pal, {2, 0x12, 0, 3, 0x31, 0x20, 0, 1})),
           5,
           1,
           {0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000, 0x00FF00}},
          // The marker is optional once every row is done.
          {"rle8 without end marker", MakeBmp(Rle(8, 1, 1, pal, {1, 3, 0, 0})), 1, 1, {0x0000FF}},
      });
}

TEST(DecodeBmp, FailsOnTruncatedLyingAndUnknownFiles) {
  // Sets the height after Bmp24 has packed one row, so 0 and INT_MIN never reach the negation in
  // Bmp24, where INT_MIN would overflow.
  auto withHeight = [](int32_t h) {
    BmpFile b = Bmp24(1, 1, {0});
    b.height = h;
    return MakeBmp(b);
  };
  // Takes the description by value, so each case alters one thing in a copy and the shared good
  // file stays as it was for the next.
  auto with = [](BmpFile b, auto change) {
    change(b);
    return MakeBmp(b);
  };
  const BmpFile ok = Bmp24(2, 2, {1, 2, 3, 4});
  std::vector<uint8_t> offsetPastEnd = MakeBmp(ok);
  // Byte 10 is the lowest byte of the offset to the pixels. With a 40-byte header the two padded
  // rows of 8 bytes end the file at 70, so an offset of 255 or more points beyond it.
  offsetPastEnd[10] = 0xFF;
  std::vector<uint8_t> masksCut = MakeBmp(Fields(16, 40, {0xF800, 0x07E0, 0x001F}, {1}));
  // Keeps the file header (14), the info header (40) and 6 of the 12 mask bytes, so the file stops
  // in the middle of the second mask.
  masksCut.resize(14 + 40 + 6);
  const std::vector<uint32_t> pal = {0, 0xFFFFFF};
  // In "huge and empty" both sides are still within the limit, so the refusal has to come from the
  // missing rows. The cut run-length cases each stop inside a code: a count without its value, two
  // of four literals, a delta without its second step.
  ExpectFails(
      DecodeBmp,
      {
          {"empty", {}},
          {"magic only", {'B', 'M'}},
          {"not a bitmap", {'P', 'K', 3, 4, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
          {"header cut", Cut(MakeBmp(ok), 8 + 16 + 4)},
          {"last row cut", Cut(MakeBmp(ok), 1)},
          {"offset past the end", offsetPastEnd},
          {"masks cut", masksCut},
          {"width 0", with(ok, [](BmpFile& b) { b.width = 0; })},
          {"negative width", with(ok, [](BmpFile& b) { b.width = -2; })},
          {"height 0", withHeight(0)},
          {"too wide", with(ok, [](BmpFile& b) { b.width = kMaxImageSide + 1; })},
          {"too tall upside down", withHeight(-(kMaxImageSide + 1))},
          {"most negative height", withHeight(INT_MIN)},
          {"huge and empty", with(ok, [](BmpFile& b) { b.width = b.height = kMaxImageSide; })},
          {"7 bits", with(ok, [](BmpFile& b) { b.bitsPerPixel = 7; })},
          {"jpeg inside", with(ok, [](BmpFile& b) { b.compression = 4; })},
          {"rle8 at 24 bits", with(ok, [](BmpFile& b) { b.compression = 1; })},
          {"fields at 24 bits", with(ok,
                                     [](BmpFile& b) {
                                       // Masks are supplied too, so the file is complete and it is
                                       // the pairing of fields with 24 bits that gets it refused.
                                       b.compression = 3;
                                       b.masks = {1, 2, 4};
                                     })},
          {"unknown header size", with(ok, [](BmpFile& b) { b.headerSize = 64; })},
          {"rle top-down", MakeBmp(Rle(8, 1, -1, pal, {1, 1, 0, 1}))},
          {"rle ends early", MakeBmp(Rle(8, 2, 2, pal, {2, 1, 0, 0, 1}))},
          {"rle absolute run cut", MakeBmp(Rle(8, 4, 1, pal, {0, 4, 1, 1}))},
          {"rle delta cut", MakeBmp(Rle(8, 4, 2, pal, {0, 2, 1}))},
      });
}

// --- Targa ---

TEST(DecodeTga, ReadsTrueColourAndMappedImagesBottomRowFirst) {
  // The two bytes are 0x7FFF, low byte first. A full five-bit channel becomes 0xF7 here, not the
  // 0xFF of the bitmap reader, and alpha is 0xFF although the top bit is clear.
  TgaFile c16;
  c16.pixelDepth = 16;
  c16.data = {0xFF, 0x7F};
  TgaFile c24;
  c24.width = 2;
  c24.height = 2;
  c24.pixelDepth = 24;
  // Each pixel is stored blue, green, red, so 1, 2, 3 reads as 0xFF030201. The file's first row is
  // the lower one, which puts 7, 8, 9 at the top left.
  c24.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  TgaFile topLeft = c24;
  topLeft.descriptor = 0x20;  // says top-left origin; rows are turned all the same
  topLeft.id = "made by hand";
  TgaFile c32;
  c32.data = {0x11, 0x22, 0x33, 0x44};
  // A packet's low seven bits hold its length less one, and the high bit marks a run: 0x83 repeats
  // one pixel four times and 0x01 brings two literal pixels. The run fills the bottom row of three
  // and its fourth pixel begins the top row, so packets must be allowed to cross rows.
  TgaFile rle;
  rle.imageType = 10;
  rle.width = 3;
  rle.height = 2;
  rle.pixelDepth = 24;
  // A run of four (crossing into the second row) and two literal pixels.
  rle.data = {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9};
  TgaFile mapped;
  mapped.imageType = 1;
  mapped.width = 3;
  mapped.pixelDepth = 8;
  mapped.mapType = 1;
  // Indices count from mapFirst, so index 2 is the first stored entry (0x302010) and index 3 the
  // second (0x605040).
  mapped.mapFirst = 2;
  mapped.mapLength = 2;
  mapped.mapEntryBits = 24;
  mapped.colorMap = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  mapped.data = {2, 3, 2};
  TgaFile mappedRle;
  mappedRle.imageType = 9;
  mappedRle.width = 2;
  mappedRle.pixelDepth = 8;
  mappedRle.mapType = 1;
  mappedRle.mapLength = 1;
  mappedRle.mapEntryBits = 16;
  mappedRle.colorMap = {0x00, 0x7C};  // pure red, 5-5-5
  // A run of two pixels, both index 0. The mapped colour goes through the same five-bit stretch as
  // a direct 16-bit pixel, hence 0xF7 for full red.
  mappedRle.data = {0x81, 0};
  ExpectDecodes(
      DecodeTga,
      {
          {"16 bit 0x7FFF", MakeTga(c16), 1, 1, {0xFFF7F7F7}},
          {"24 bit", MakeTga(c24), 2, 2, {0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}},
          {"top-left origin still flipped",
           MakeTga(topLeft),
           2,
           2,
           {0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}},
          {"32 bit keeps alpha", MakeTga(c32), 1, 1, {0x44332211}},
          {"rle",
           MakeTga(rle),
           3,
           2,
           {0xFF030201, 0xFF060504, 0xFF090807, 0xFF030201, 0xFF030201, 0xFF030201}},
          {"mapped", MakeTga(mapped), 3, 1, {0xFF302010, 0xFF605040, 0xFF302010}},
          {"mapped rle", MakeTga(mappedRle), 2, 1, {0xFFF70000, 0xFFF70000}},
      });
}

TEST(DecodeTga, FailsOnGreyTruncatedAndOutOfRangeFiles) {
  auto with = [](TgaFile t, auto change) {
    change(t);
    return MakeTga(t);
  };
  TgaFile ok;
  ok.width = 2;
  ok.pixelDepth = 24;
  ok.data = {1, 2, 3, 4, 5, 6};
  TgaFile mapped;
  mapped.imageType = 1;
  mapped.pixelDepth = 8;
  mapped.mapType = 1;
  // With the first index 1 and a length of 1, index 1 is the one valid value; the cases below try
  // 0 and 2, just outside on either side.
  mapped.mapFirst = 1;
  mapped.mapLength = 1;
  mapped.mapEntryBits = 24;
  mapped.colorMap = {1, 2, 3};
  mapped.data = {1};
  TgaFile rle = ok;
  rle.imageType = 10;
  rle.data = {0x80, 1, 2, 3};  // one pixel of two
  std::vector<uint8_t> longId = MakeTga(ok);
  // Byte 0 is the length of the id text that follows the 18-byte header. 200 reaches far beyond
  // the few bytes of this file.
  longId[0] = 200;
  ExpectFails(
      DecodeTga,
      {
          {"empty", {}},
          {"header cut", Cut(MakeTga(ok), 6 + 1)},
          {"pixels cut", Cut(MakeTga(ok), 1)},
          {"id past the end", longId},
          {"grey", with(ok,
                        [](TgaFile& t) {
                          // Both grey cases carry data for their two pixels, so they are refused
                          // for the image type and not for being short.
                          t.imageType = 3;
                          t.pixelDepth = 8;
                          t.data = {1, 2};
                        })},
          {"grey rle", with(ok,
                            [](TgaFile& t) {
                              t.imageType = 11;
                              t.pixelDepth = 8;
                              t.data = {0x81, 7};
                            })},
          {"no image", with(ok, [](TgaFile& t) { t.imageType = 0; })},
          {"8-bit true colour", with(ok, [](TgaFile& t) { t.pixelDepth = 8; })},
          {"width 0", with(ok, [](TgaFile& t) { t.width = 0; })},
          {"too wide", with(ok, [](TgaFile& t) { t.width = kMaxImageSide + 1; })},
          {"huge and empty", with(ok, [](TgaFile& t) { t.width = t.height = kMaxImageSide; })},
          {"index above the map", with(mapped, [](TgaFile& t) { t.data = {2}; })},
          {"index below the first", with(mapped, [](TgaFile& t) { t.data = {0}; })},
          {"map cut", with(mapped,
                           [](TgaFile& t) {
                             // The pixel byte goes as well; left in, it would stand in for the
                             // missing map byte and the file would no longer end inside the map.
                             t.colorMap.pop_back();
                             t.data.clear();
                           })},
          {"mapped without a map", with(mapped,
                                        [](TgaFile& t) {
                                          t.mapType = 0;
                                          t.colorMap.clear();
                                        })},
          {"map entries of 8 bits", with(mapped,
                                         [](TgaFile& t) {
                                           t.mapEntryBits = 8;
                                           t.colorMap = {1};
                                         })},
          {"rle past the last pixel",
           with(rle, [](TgaFile& t) { t.data = {0x82, 1, 2, 3, 0, 0, 0, 0}; })},
          {"rle ends early", MakeTga(rle)},
          {"rle literal cut", with(rle, [](TgaFile& t) { t.data = {0x01, 1, 2, 3, 4, 5}; })},
      });
}

// --- PNG ---

PngFile Png(int width, int height, int colorType, int bitDepth, std::vector<uint8_t> rows) {
  // The rows are packed samples, top row first, without filter bytes. Below 8 bits each row starts
  // on a new byte, so a 4-bit image two pixels wide takes one byte a row.
  PngFile p;
  p.width = width;
  p.height = height;
  p.colorType = colorType;
  p.bitDepth = bitDepth;
  p.rows = std::move(rows);
  return p;
}

TEST(DecodePng, EveryKindArrivesAsBgraWithOpaqueAlphaWhereThereIsNone) {
  // The same four colours are expected from four encodings (plain, 8-bit and 4-bit palette,
  // interlaced), so a difference points at the unpacking and not at the colours.
  const Pixels picture = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF102030};
  PngFile palette = Png(2, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 3});
  palette.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030};
  // Two indices share a byte, the left pixel in the high half: 0x01 is 0 then 1, 0x23 is 2 then 3.
  PngFile palette4 = Png(2, 2, PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x23});
  palette4.palette = palette.palette;
  PngFile paletteAlpha = Png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1});
  paletteAlpha.palette = {0xFF0000, 0x00FF00};
  paletteAlpha.paletteAlpha = {0x80};  // entry 1 has no alpha entry: opaque
  PngFile greyKey = Png(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0x40, 0x41});
  // Grey 0x40 is declared transparent: it gets alpha 0 but keeps its colour, 0x00404040, while the
  // neighbouring 0x41 stays opaque.
  greyKey.transparentGrey = 0x40;
  PngFile interlaced =
      Png(2, 2, PNG_COLOR_TYPE_RGB, 8, {255, 0, 0, 0, 255, 0, 0, 0, 255, 0x10, 0x20, 0x30});
  interlaced.interlaced = true;
  ExpectDecodes(
      DecodePng,
      {
          {"rgb",
           MakePng(Png(2, 2, PNG_COLOR_TYPE_RGB, 8,
                       {255, 0, 0, 0, 255, 0, 0, 0, 255, 0x10, 0x20, 0x30})),
           2, 2, picture},
          {"palette, same picture", MakePng(palette), 2, 2, picture},
          {"4-bit palette", MakePng(palette4), 2, 2, picture},
          {"interlaced", MakePng(interlaced), 2, 2, picture},
          {"rgba",
           MakePng(Png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4})),
           1,
           1,
           {0x04010203}},
          {"16-bit rgb keeps the high bytes",
           MakePng(Png(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0xFF, 0x34, 0x00, 0x56, 0x01})),
           1,
           1,
           {0xFF123456}},
          {"grey", MakePng(Png(1, 1, PNG_COLOR_TYPE_GRAY, 8, {0x7F})), 1, 1, {0xFF7F7F7F}},
          {"1-bit grey",
           MakePng(Png(3, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0})),
           3,
           1,
           {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
          {"grey and alpha",
           MakePng(Png(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x20, 0x90})),
           1,
           1,
           {0x90202020}},
          {"palette transparency", MakePng(paletteAlpha), 2, 1, {0x80FF0000, 0xFF00FF00}},
          {"grey transparency", MakePng(greyKey), 2, 1, {0x00404040, 0xFF414141}},
      });
}

TEST(DecodePng, FailsOnDamagedAndOversizedFiles) {
  const std::vector<uint8_t> ok =
      MakePng(Png(4, 4, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(48, 7)));
  std::vector<uint8_t> badCrc = ok;
  badCrc[29] ^= 1;  // inside the header chunk's checksum
  // A valid header announcing 16384 x 16384 pixels over a few bytes of data.
  std::vector<uint8_t> huge = ok;
  // Width and height are big-endian at bytes 16 and 20. The three lower bytes become 00 40 00,
  // which is 16384; the top byte is already 0 because both sides were 4.
  for (size_t at : {16, 20}) huge[at + 1] = 0, huge[at + 2] = 0x40, huge[at + 3] = 0;
  // The checksum covers the chunk's type and its 13 data bytes, 17 from offset 12. Without a new
  // one the file would be refused as another bad checksum, and the size would not be tested.
  const uint32_t crc = uint32_t(crc32(0, huge.data() + 12, 17));
  // Stored high byte first, right after the header data.
  for (int i = 0; i < 4; ++i) huge[29 + i] = uint8_t(crc >> (24 - 8 * i));
  std::vector<uint8_t> badSignature = ok;
  badSignature[1] = 'Q';
  // The closing chunk is exactly 12 bytes, so cutting 12 leaves the pixels whole and still must
  // fail; cutting 20 also takes the last 8 bytes before it.
  ExpectFails(DecodePng,
              {
                  {"empty", {}},
                  {"signature only", Cut(ok, ok.size() - 8)},
                  {"bad signature", badSignature},
                  {"bad header checksum", badCrc},
                  {"cut in the image data", Cut(ok, 20)},
                  {"no end chunk", Cut(ok, 12)},
                  {"too wide", MakePng(Png(kMaxImageSide + 1, 1, PNG_COLOR_TYPE_GRAY, 1,
                                           std::vector<uint8_t>((kMaxImageSide + 8) / 8, 0)))},
                  {"a bitmap", MakeBmp(Bmp24(1, 1, {0}))},
                  {"huge and short", huge},
              });
}

// --- Reading by name ---

class ImageReadTest : public ::testing::Test {
 protected:
  // The three files hold one pixel each in different colours: blue in the bitmap, green in the
  // PNG, red in the Targa. The colour that arrives therefore tells which file was read and by
  // which decoder.
  const std::vector<uint8_t> bmp = MakeBmp(Bmp24(1, 1, {0x0000FF}));
  const std::vector<uint8_t> png = MakePng(Png(1, 1, PNG_COLOR_TYPE_RGB, 8, {0, 0xFF, 0}));
  const std::vector<uint8_t> tga = [] {
    TgaFile t;
    t.data = {0, 0, 0xFF, 0xFF};
    return MakeTga(t);
  }();
  TempGameDir dir;
};

TEST_F(ImageReadTest, ChoosesTheReaderByExtensionInAnyCase) {
  dir.Write("art/Height.BMP", AsText(bmp));
  // The photo and "lies.bmp" both contain valid images. Their reads fail because of the extension
  // alone: .jpg has no reader, and .bmp gets the bitmap reader with no second try on the contents.
  dir.Write("art/photo.jpg", AsText(bmp));
  dir.Write("art/lies.bmp", AsText(png));
  dir.Write("art/alpha.png junk", AsText(png));
  dir.Write("art/Mask.Tga", AsText(tga));

  Image image;
  // Folder and file are both spelled in another case than the one written, so the lookup of the
  // file has to ignore case as well as the choice of reader.
  ASSERT_EQ(image.Read("..\\ART\\height.bmp"), 0);
  EXPECT_EQ(AllPixels(image), Pixels{0x000000FF});
  ASSERT_EQ(image.Read("..\\art\\mask.TGA"), 0);
  EXPECT_EQ(AllPixels(image), Pixels{0xFFFF0000});
  // The extension ends at the first blank.
  ASSERT_EQ(image.Read("..\\art\\alpha.png junk"), 0);
  EXPECT_EQ(AllPixels(image), Pixels{0xFF00FF00});

  for (const char* path : {"..\\art\\photo.jpg", "..\\art\\lies.bmp", "..\\art\\missing.bmp", ""}) {
    Image kept = Sentinel();
    EXPECT_EQ(kept.Read(path), kEFail) << path;
    ExpectUnchanged(kept);
  }
}

TEST_F(ImageReadTest, TriesEachReaderForANameWithoutExtension) {
  dir.Write("art/png", AsText(png));
  dir.Write("art/tga", AsText(tga));
  dir.Write("art.v2/bmp", AsText(bmp));  // the dots of folders are no extension
  dir.Write("art/junk", "not an image");
  Image image;
  ASSERT_EQ(image.Read("..\\art\\png"), 0);
  EXPECT_EQ(AllPixels(image), Pixels{0xFF00FF00});
  ASSERT_EQ(image.Read("..\\art\\tga"), 0);
  EXPECT_EQ(AllPixels(image), Pixels{0xFFFF0000});
  ASSERT_EQ(image.Read("..\\ART.V2\\bmp"), 0);
  EXPECT_EQ(AllPixels(image), Pixels{0x000000FF});
  // With no extension a failure means that no reader accepted the bytes, and the earlier attempts
  // must not have touched the image either.
  Image kept = Sentinel();
  EXPECT_EQ(kept.Read("..\\art\\junk"), kEFail);
  ExpectUnchanged(kept);
}

// Files that announce more pixels than the game reads are refused from their
// header, before the decoder allocates for them, and the reason names the size.
TEST_F(ImageReadTest, RefusesBombsFromTheHeaderAndSaysWhy) {
  // 16384 x 16384 one-bit grey of zeros deflates to about 32 KB and would decode to 1 GB.
  PngFile bomb = Png(16384, 16384, PNG_COLOR_TYPE_GRAY, 1, std::vector<uint8_t>(16384 * 2048, 0));
  const std::vector<uint8_t> png = MakePng(bomb);
  // Keeps the test honest: the file itself has to be small, so that the refusal can come from the
  // announced size and not from the length of the file.
  ASSERT_LT(png.size(), 64u * 1024);
  dir.Write("art/bomb.png", AsText(png));
  dir.Write("art/bomb", AsText(png));  // tried by every reader
  // Run-length data that ends at once: a few bytes for 16384 x 16384.
  BmpFile rle;
  // Zero-filled rows cannot be missed here, because a run-length bitmap may say that it ends at
  // any point. The sides in the header are what has to stop it.
  rle.width = rle.height = 16384;
  rle.bitsPerPixel = 8;
  rle.compression = 1;
  rle.palette = {0};
  rle.data = {0, 1};
  dir.Write("art/bomb.bmp", AsText(MakeBmp(rle)));
  TgaFile tga;
  // One pixel over the limit, with four bytes supplied for each pixel of the single row, so
  // nothing but the width is wrong.
  tga.width = kMaxImageSide + 1;
  tga.data = std::vector<uint8_t>(4 * (kMaxImageSide + 1), 0);
  dir.Write("art/wide.tga", AsText(MakeTga(tga)));

  // The name without extension must give the same reason, so the size found by one reader has to
  // outlast the plain failures of the others.
  for (const char* path : {"..\\art\\bomb.png", "..\\art\\bomb.bmp", "..\\art\\bomb"}) {
    Image kept = Sentinel();
    std::string why;
    EXPECT_EQ(kept.Read(path, &why), kEFail) << path;
    ExpectUnchanged(kept);
    // The limit is spelled out in the text, so a change of kMaxImageSide needs these strings
    // changed too.
    EXPECT_EQ(why, "16384 x 16384 pixels, more than 8192 on a side") << path;
  }
  // One string serves the three failures below, so each read must replace the earlier reason and
  // not append to it.
  std::string why;
  Image image;
  EXPECT_EQ(image.Read("..\\art\\wide.tga", &why), kEFail);
  EXPECT_EQ(why, "8193 x 1 pixels, more than 8192 on a side");
  EXPECT_EQ(image.Read("..\\art\\missing.png", &why), kEFail);
  EXPECT_EQ(why, "no such file");
  dir.Write("art/junk.png", "not an image");
  EXPECT_EQ(image.Read("..\\art\\junk.png", &why), kEFail);
  EXPECT_EQ(why, "damaged or not an image of its kind");
}

// --- Writers ---

TEST(ImageWrite, EveryFormatReadsBackTheSamePicture) {
  // Red grows with x (0, 80, 160), green with y (0, 200) and blue is fixed at 7. All six pixels
  // differ and the sides are unequal, so a flip, a transposition or swapped channels would show.
  const Image opaque = MakeImage(3, 2, [](int x, int y) {
    return 0xFF000000u | uint32_t(x * 80) << 16 | uint32_t(y * 200) << 8 | 7;
  });
  // Alpha runs from 0 to 102 over one fixed colour. The pixel with alpha 0 must still come back as
  // 0x00102030, so a writer may not drop or scale the colour of transparent pixels.
  const Image translucent =
      MakeImage(2, 3, [](int x, int y) { return uint32_t(x * 100 + y) << 24 | 0x00102030u; });
  for (const Image* source : {&opaque, &translucent}) {
    Image png, tga, bmp;
    ASSERT_EQ(DecodePng(EncodePng(*source), png), 0);
    ASSERT_EQ(DecodeTga(EncodeTga(*source), tga), 0);
    ASSERT_EQ(DecodeBmp(EncodeBmp(*source), bmp), 0);
    EXPECT_EQ(AllPixels(png), AllPixels(*source));
    EXPECT_EQ(AllPixels(tga), AllPixels(*source));
    // The bitmap keeps the alpha byte, but the bitmap reader gives 0 as the game's did.
    Pixels noAlpha = AllPixels(*source);
    for (uint32_t& p : noAlpha) p &= 0x00FFFFFF;
    EXPECT_EQ(AllPixels(bmp), noAlpha);
    // Byte 28 of a bitmap is the low byte of its bits per pixel. Checking the raw file shows that
    // the writer chose 32 bits even though the reader discards the fourth byte.
    EXPECT_EQ(EncodeBmp(*source)[28], 32);
  }
}

TEST(ImageWrite, WritesByExtensionAndRefusesWhatItCannotWrite) {
  TempGameDir dir;
  const Image image =
      MakeImage(2, 2, [](int x, int y) { return 0xFF000000u | uint32_t(x + 2 * y); });
  // The test creates none of these folders itself, and the upper-case extension must pick the
  // bitmap writer just as a lower-case one would.
  for (const char* path : {"..\\screenshots\\shot.BMP", "..\\art\\new\\a.png", "..\\art\\b.tga"}) {
    ASSERT_TRUE(WriteImage(path, image)) << path;
    Image back;
    ASSERT_EQ(back.Read(path), 0) << path;
    EXPECT_EQ(back.width, 2);
  }
  EXPECT_FALSE(WriteImage("..\\art\\c.jpg", image));
  EXPECT_FALSE(WriteImage("..\\art\\noextension", image));
  Image empty;
  EXPECT_FALSE(WriteImage("..\\art\\d.png", empty));
  Image lying = image;
  // The sides still say 2 x 2 but the pixel store is one element short. The encoders have to
  // compare the two before copying and return no bytes, since trusting the sides would read past
  // the end.
  lying.pixels.pop_back();
  EXPECT_TRUE(EncodeBmp(lying).empty());
  EXPECT_TRUE(EncodePng(lying).empty());
  EXPECT_TRUE(EncodeTga(lying).empty());
}

}  // namespace
