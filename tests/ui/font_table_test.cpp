/*
 * Exercises the table that hands out font slots by face name and draws text through them. Each
 * test starts with an empty table bound to a fresh 640 x 480 device, asks for a font to get its
 * slot, and then draws by slot number. Results are read back from the font's last vertices, the
 * backend's states or its draw counters, so no pixels are examined.
 */
#include "ui/font_table.h"

#include <gtest/gtest.h>

#include <string>

#include "ui_test_device.h"

namespace {

// The table is given a plain pointer to the device. Declared after it, the table is destroyed
// first, while the device still exists.
class FontTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = MakeTestDevice(640, 480);
    ASSERT_NE(device, nullptr);
    fonts.SetDevice(device.get());
  }
  std::unique_ptr<GraphicsDevice> device;
  FontTable fonts;
};

TEST_F(FontTableTest, FacesAreSharedIgnoringSizeAndCase) {
  EXPECT_EQ(fonts.Find("Tahoma"), -1);
  EXPECT_EQ(fonts.GetOrCreate("Tahoma", 8), 0);
  EXPECT_EQ(fonts.GetOrCreate("Tahoma", 10), 0);
  EXPECT_EQ(fonts.GetOrCreate("tahoma", 8), 0);
  // The first request fixes the size: asking for 10 later returned the same slot, and the font
  // there is still 8 high.
  EXPECT_EQ(fonts.Get(0)->Height(), 8);
  EXPECT_EQ(fonts.GetOrCreate("Lucida Console", 16), 1);
  for (int i = 2; i < FontTable::kSlots; ++i)
    EXPECT_EQ(fonts.GetOrCreate("Face " + std::to_string(i), 8), i);
  // With no slot left the caller gets slot 0, a usable font, and the refused name is not recorded.
  EXPECT_EQ(fonts.GetOrCreate("One Too Many", 8), 0);  // table full
  EXPECT_EQ(fonts.Find("One Too Many"), -1);

  // A new device empties the table; faces get slots in the order asked again.
  fonts.SetDevice(device.get());
  EXPECT_EQ(fonts.Find("Tahoma"), -1);
  EXPECT_EQ(fonts.GetOrCreate("Lucida Console", 16), 0);
  EXPECT_EQ(fonts.GetOrCreate("Tahoma", 8), 1);
}

// A font made in the middle of a frame (a cut scene's first caption) leaves
// the states of whatever draws next as they were.
TEST_F(FontTableTest, MakingAFontLeavesTheCallersStates) {
  RenderBackend& b = device->Backend();
  const auto linear = uint32_t(TextureFilter::Linear);
  // Each state is set to a known value first, so a change left behind by font creation or drawing
  // shows up in the comparisons below.
  for (StageState s : {StageState::MinFilter, StageState::MagFilter, StageState::MipFilter})
    b.SetTextureStageState(0, s, linear);
  b.SetRenderState(RenderState::ZEnable, 1);
  b.SetRenderState(RenderState::FogEnable, 1);
  b.SetRenderState(RenderState::AlphaTestEnable, 0);
  b.SetTextureStageState(1, StageState::ColorOp, uint32_t(TextureOp::Modulate));
  ASSERT_GE(fonts.GetOrCreate("Arial", 16), 0);
  ASSERT_NE(fonts.Get(fonts.Find("Arial")), nullptr);
  for (StageState s : {StageState::MinFilter, StageState::MagFilter, StageState::MipFilter})
    EXPECT_EQ(b.GetTextureStageState(0, s), linear) << int(s);
  EXPECT_EQ(b.GetRenderState(RenderState::ZEnable), 1u);
  EXPECT_EQ(b.GetRenderState(RenderState::FogEnable), 1u);
  EXPECT_EQ(b.GetRenderState(RenderState::AlphaTestEnable), 0u);
  EXPECT_EQ(b.GetTextureStageState(1, StageState::ColorOp), uint32_t(TextureOp::Modulate));
  // The atlas must not stay bound to stage 0 after the font is made.
  EXPECT_EQ(b.GetTexture(0), nullptr);
  // Drawing with it puts them back too.
  ASSERT_EQ(fonts.DrawText(fonts.Find("Arial"), 10, 10, false, 0xFFFFFFFF, "Caption"), 1);
  EXPECT_EQ(b.GetTextureStageState(0, StageState::MinFilter), linear);
  EXPECT_EQ(b.GetRenderState(RenderState::ZEnable), 1u);
}

TEST_F(FontTableTest, CentredTextStartsHalfItsExtentEarlier) {
  const int slot = fonts.GetOrCreate("Tahoma", 8);
  const Font2D& font = *fonts.Get(slot);
  // Find a string of odd width so that the halving is seen.
  std::string text = "i";
  while (font.GetTextExtent(text).width % 2 == 0) text += "i";
  const TextExtent extent = font.GetTextExtent(text);
  ASSERT_EQ(fonts.DrawText(slot, 200, 100, true, 0xFFFFFFFF, text), 1);
  ASSERT_FALSE(font.Vertices().empty());
  // The extent is halved as an integer before the half-pixel shift: a width of 7 gives 200 - 3 -
  // 0.5 = 196.5.
  EXPECT_FLOAT_EQ(font.Vertices()[1].x, 200.0f - static_cast<float>(extent.width / 2) - 0.5f);
  EXPECT_FLOAT_EQ(font.Vertices()[1].y, 100.0f - static_cast<float>(extent.height / 2) - 0.5f);

  ASSERT_EQ(fonts.DrawTextFormat(slot, 10, 10, false, 0xFFFFFFFF, "%d:%s", 42, "ab"), 1);
  // The format yields "42:ab", five characters of six vertices each.
  EXPECT_EQ(font.Vertices().size(), 5u * 6u);
  EXPECT_EQ(fonts.DrawText(7, 0, 0, false, 0xFFFFFFFF, "x"), 0);  // no font there
  EXPECT_EQ(fonts.DrawText(-1, 0, 0, false, 0xFFFFFFFF, "x"), 0);
}

TEST_F(FontTableTest, LongTextIsDrawnInBatchesOfOneHundredTriangles) {
  const int slot = fonts.GetOrCreate("Tahoma", 8);
  // The counters run on from earlier drawing, so only the difference between two snapshots counts.
  const BackendStats before = device->Backend().Stats();
  fonts.DrawText(slot, 0, 0, false, 0xFFFFFFFF, std::string(120, 'x'));
  const BackendStats after = device->Backend().Stats();
  EXPECT_EQ(after.drawCalls - before.drawCalls, 3u);  // 100 + 100 + 40 triangles
  EXPECT_EQ(after.primitives - before.primitives, 240u);

  // Formatted text is cut to the buffer, never overflowing it.
  const std::string huge(5000, 'y');
  fonts.DrawTextFormat(slot, 0, 0, false, 0xFFFFFFFF, "%s", huge.c_str());
  // One place in the buffer goes to the terminating zero, so one character fewer than its size is
  // drawn, at six vertices each.
  EXPECT_EQ(fonts.Get(slot)->Vertices().size(), (FontTable::kTextBufferSize - 1) * 6);
}

}  // namespace
