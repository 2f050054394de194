// The recorded-frame file bench/frame replays: what is written reads back,
// and a damaged record is refused with a reason instead of read past its end.
#include <gtest/gtest.h>

#include <string>

#include "render/frame_record.h"

namespace {

// One valid frame for both tests: a texture with three levels, a clear, and an indexed draw. The
// second test damages copies of it in one place each.
RecordedFrame SmallFrame() {
  RecordedFrame f;
  f.width = 64;
  f.height = 48;
  RecordedTexture& t = f.textures.emplace_back();
  t.width = 4, t.height = 2, t.levels = 3;
  t.texels.assign(RecordedTexelBytes(4, 2, 3), 0x7F);
  RecordedDraw& clear = f.draws.emplace_back();
  clear.clearMask = 0x4100;
  clear.clearColor[2] = 1;
  RecordedDraw& d = f.draws.emplace_back();
  d.mode = 4;
  d.blend = 1;
  d.texture[0] = 0;
  // Three vertices, so 0 to 2 are the valid indices.
  d.vertices.assign(3 * kRecordedVertexFloats, 0.5f);
  d.indices = {0, 1, 2, 2, 1, 0};
  return f;
}

TEST(FrameRecord, WhatIsWrittenReadsBack) {
  // The levels are 4 x 2, 2 x 1 and 1 x 1: 11 texels of 4 bytes, 44 bytes in all.
  EXPECT_EQ(RecordedTexelBytes(4, 2, 3), (8u + 2u + 1u) * 4u);
  const std::string bytes = EncodeRecordedFrame(SmallFrame());
  RecordedFrame back;
  std::string error;
  ASSERT_TRUE(DecodeRecordedFrame(bytes, back, error)) << error;
  EXPECT_EQ(back.width, 64);
  ASSERT_EQ(back.textures.size(), 1u);
  EXPECT_EQ(back.textures[0].texels.size(), 44u);
  ASSERT_EQ(back.draws.size(), 2u);
  EXPECT_EQ(back.draws[0].clearMask, 0x4100u);
  EXPECT_EQ(back.draws[1].indices.size(), 6u);
  // SmallFrame fills texture slot 0 only; the -1 that slot 1 starts with has to survive the trip.
  EXPECT_EQ(back.draws[1].texture[1], -1);
  // Encoding again and comparing the bytes also covers the fields not checked one by one above.
  EXPECT_EQ(EncodeRecordedFrame(back), bytes);
}

TEST(FrameRecord, DamagedRecordsAreRefused) {
  const std::string good = EncodeRecordedFrame(SmallFrame());
  RecordedFrame pastVertices = SmallFrame();
  // Index 3 is the first one past the three vertices.
  pastVertices.draws[1].indices.push_back(3);
  RecordedFrame noSuchTexture = SmallFrame();
  // The frame holds a single texture, so 0 is the only valid number.
  noSuchTexture.draws[1].texture[1] = 1;
  RecordedFrame partialVertex = SmallFrame();
  partialVertex.draws[1].vertices.pop_back();
  RecordedFrame shortTexture = SmallFrame();
  shortTexture.textures[0].texels.pop_back();
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The encoder writes inconsistent frames as they are, so the decoder has to find the fault. The
  // GIF case keeps the length and changes only the first six bytes.
  for (const Case& c : {Case{"empty", ""}, Case{"another file", "GIF89a" + good.substr(6)},
                        Case{"cut short", good.substr(0, good.size() - 3)},
                        Case{"trailing bytes", good + "x"},
                        Case{"an index past the vertices", EncodeRecordedFrame(pastVertices)},
                        Case{"a texture it does not hold", EncodeRecordedFrame(noSuchTexture)},
                        Case{"a partial vertex", EncodeRecordedFrame(partialVertex)},
                        Case{"texels missing", EncodeRecordedFrame(shortTexture)}}) {
    RecordedFrame frame;
    std::string error;
    EXPECT_FALSE(DecodeRecordedFrame(c.bytes, frame, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
