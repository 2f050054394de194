/*
 * Checks that an object map survives both its binary and its text form, and that broken input in
 * either is refused with an error. The tests share one sample of two types and three placements,
 * and most damage cases spoil one part of its encoded bytes. Sizes and offsets are written out as
 * numbers, so a changed file layout fails here even when encoder and decoder still agree.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "world/object_map.h"

namespace {

// The placements reach for the edges: fractions of 0 and 1, a negative heading, and names of four,
// one and no characters.
ObjectMap Sample() {
  ObjectMap map;
  map.types = {"..\\art\\objects\\rock.ini", "..\\art\\characters\\avatar.ini"};
  map.placements = {{1, 0.5f, 0.25f, -90, "Play"}, {0, 0, 0, 359, "r"}, {0, 1, 1, 0, ""}};
  return map;
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(ObjectMap, EncodesTheRecordLayoutAndDecodesItBack) {
  std::string bytes, error;
  ASSERT_TRUE(EncodeObjectMap(Sample(), bytes, error)) << error;
  ASSERT_EQ(bytes.size(), 12u + 2 * 128 + 3 * 17);
  EXPECT_EQ(bytes.substr(0, 4), "M4DO");
  // The first placement: type 1, heading -90 at offset 11, name at 13.
  const char* rec = bytes.data() + 12 + 256;
  EXPECT_EQ(rec[0], 1);
  int16_t heading;
  std::memcpy(&heading, rec + 11, 2);
  EXPECT_EQ(heading, -90);
  // The name fills its four bytes, 13 to 16 of the 17, with no terminator, so the length has to be
  // given.
  EXPECT_EQ(std::string(rec + 13, 4), "Play");

  ObjectMap back;
  ASSERT_TRUE(DecodeObjectMap(Bytes(bytes), back, error)) << error;
  EXPECT_EQ(back.types, Sample().types);
  ASSERT_EQ(back.placements.size(), 3u);
  EXPECT_EQ(back.placements[0].name, "Play");  // all four characters
  EXPECT_EQ(back.placements[0].heading, -90);
  EXPECT_FLOAT_EQ(back.placements[0].fx, 0.5f);
  EXPECT_FLOAT_EQ(back.placements[0].fz, 0.25f);
  EXPECT_EQ(back.placements[1].name, "r");
  EXPECT_EQ(back.placements[2].type, 0);
}

TEST(ObjectMap, TextFormRoundTrips) {
  std::string text = ObjectMapToText(Sample());
  ObjectMap back;
  std::string error;
  // The comment and the blank line must be skipped, and the sample's nameless third placement must
  // still parse.
  ASSERT_TRUE(ObjectMapFromText("# a level\n\n" + text, back, error)) << error;
  EXPECT_EQ(ObjectMapToText(back), text);
}

TEST(ObjectMap, BadTextSaysWhichLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"type a.ini\nplace 0 x 0 0 n\n", "line 2"},
      {"type a.ini\nplace 1 0 0 0 n\n", "type 1 of 1"},
      {"tpye a.ini\n", "line 1"},
      {"type a.ini\nplace 0 0 0 40000 n\n", "heading"},
      {"type a.ini\nplace 0 0 0 0 n extra\n", "after the name"},
  };
  for (const Case& c : cases) {
    ObjectMap map;
    std::string error;
    EXPECT_FALSE(ObjectMapFromText(c.text, map, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
  }
  ObjectMap map = Sample();
  std::string bytes, error;
  map.placements[0].name = "Longer";
  EXPECT_FALSE(EncodeObjectMap(map, bytes, error));
  map = Sample();
  // A path of 128 characters fills its record and leaves no room for the terminator, which the
  // decoder insists on.
  map.types[0] = std::string(128, 'a');
  EXPECT_FALSE(EncodeObjectMap(map, bytes, error));
}

TEST(ObjectMap, RefusesDamagedFiles) {
  std::string good, error;
  ASSERT_TRUE(EncodeObjectMap(Sample(), good, error));
  // Copies the good bytes and overwrites the 32-bit number at that offset: types are counted at 4,
  // placements at 8.
  auto withInt = [&](size_t at, int32_t v) {
    std::string s = good;
    std::memcpy(s.data() + at, &v, 4);
    return s;
  };
  std::string badIndex = good;
  badIndex[12 + 256] = 2;  // only two type records
  std::string unterminated = good;
  std::memset(unterminated.data() + 12, 'x', 128);
  // The good file has 319 bytes. Claiming four placements would need 336, and 0x7FFFFFFF type
  // records of 128 bytes come to more than 32 bits can hold.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"magic only", "M4DO"},
      {"wrong magic", "M4DX" + good.substr(4)},
      {"negative types", withInt(4, -1)},
      {"negative placements", withInt(8, -5)},
      {"more placements than bytes", withInt(8, 4)},
      {"huge type count", withInt(4, 0x7FFFFFFF)},
      {"truncated", good.substr(0, good.size() - 1)},
      {"type index past the records", badIndex},
      {"unterminated type record", unterminated},
  };
  for (const Case& c : cases) {
    ObjectMap map = Sample();
    EXPECT_FALSE(DecodeObjectMap(Bytes(c.bytes), map, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(map.placements.size(), 3u) << c.what << ": output must stay untouched";
  }
}

}  // namespace
