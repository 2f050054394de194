// The interface drawn on offscreen OpenGL, probed at chosen pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "files/image.h"
#include "support/image_fixtures.h"
#include "ui/font_table.h"
#include "ui/ui_manager.h"
#include "ui_test_device.h"

namespace {

bool Near(Rgb a, Rgb b, int tolerance = 12) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

int WhitePixels(const Image& image, int left, int top, int right, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const Rgb p = RgbAt(image, x, y);
      count += p.r > 200 && p.g > 200 && p.b > 200;
    }
  return count;
}

Image Frame(GraphicsDevice& device) {
  Image frame;
  EXPECT_TRUE(device.Backend().CaptureBackBuffer(frame));
  device.Present();
  return frame;
}

class GlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = MakeTestDevice(640, 480, RendererKind::OpenGl);
    ASSERT_NE(device, nullptr) << "no offscreen OpenGL";
    fonts.SetDevice(device.get());
    device->SetClearColor(0, 0, 0);
    device->Clear();
  }
  std::unique_ptr<GraphicsDevice> device;
  FontTable fonts;
};

TEST_F(GlTest, GlyphsLandOnThePixelsTheyWereDrawnAt) {
  const int slot = fonts.GetOrCreate("Tahoma", 16);
  const Font2D& font = *fonts.Get(slot);
  fonts.DrawText(slot, 20, 30, false, 0xFFFFFFFF, "H");
  const Image frame = Frame(*device);

  // Every texel of the glyph's cell shows at (20, 30) plus its offset, as
  // white over black weighted by its 4-bit alpha.
  const GlyphBox& g = font.Glyph('H');
  const int side = font.TextureWidth();
  const int left = static_cast<int>(g.left * side), top = static_cast<int>(g.top * side);
  const int right = static_cast<int>(g.right * side), bottom = static_cast<int>(g.bottom * side);
  int ink = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const int alpha = font.Atlas()[static_cast<size_t>(y) * side + x] >> 12;
      const int v = alpha * 255 / 15;
      ink += alpha == 15;
      ASSERT_TRUE(Near(RgbAt(frame, 20 + x - left, 30 + y - top), {v, v, v}, 20))
          << "texel " << x - left << "," << y - top;
    }
  EXPECT_GT(ink, 10);
  EXPECT_TRUE(Near(RgbAt(frame, 19, 30 + (bottom - top) / 2), {0, 0, 0}));
}

TEST_F(GlTest, MenuAndConsoleShowWhereTheirRectanglesSay) {
  TempGameDir dir;
  WriteFixtureSkin(dir);
  UiManager ui;
  ui.Init(*device, fonts, [](const UiEvent&) { return 0; });
  ui.Print("HELLO");
  // A child reaching past the mission dialog's right edge (300).
  auto* wide = new UiButton;
  ASSERT_GT(ui.AddWindow(*wide, ui.MissionDialog().slot, true), 0);
  wide->caption.clear();
  wide->SetRect(250, 120, 100, 20);  // screen 250..350 x 250..270
  ui.MouseMoved(160, 400);
  ui.MouseDown(452, 142);  // press "Resume": its pressed image this frame

  ui.Draw(*device);
  Image frame = Frame(*device);
  // Screen 640 x 480: the menu dialog at (440, 130), Resume at (450, 140)-(630, 160),
  // Mission at (450, 182)-(630, 202).
  EXPECT_TRUE(Near(RgbAt(frame, 452, 142), {0x00, 0xC0, 0x00}));  // pressed image
  EXPECT_TRUE(Near(RgbAt(frame, 452, 185), {0xC0, 0x00, 0x00}));  // Mission, normal image
  EXPECT_GT(WhitePixels(frame, 510, 142, 570, 159), 8);              // "Resume"
  EXPECT_EQ(WhitePixels(frame, 452, 142, 480, 159), 0);
  // The wide child is cut at its parent's edge.
  EXPECT_TRUE(Near(RgbAt(frame, 296, 260), {0xC0, 0x00, 0x00}));
  EXPECT_TRUE(Near(RgbAt(frame, 304, 260), {0, 0, 0}));
  // The console over the top quarter: its inactive image and the printed line
  // (the newest line sits three pixels and a line above the input line).
  EXPECT_TRUE(Near(RgbAt(frame, 635, 4), {0x40, 0x40, 0x40}));
  const int h = fonts.LineHeight(ui.Console()->Font());
  const int lineTop = 120 - 3 * h - 3;
  EXPECT_GT(WhitePixels(frame, 9, lineTop, 60, lineTop + h), 8);
  EXPECT_EQ(WhitePixels(frame, 9, 0, 60, lineTop - h), 0);
  EXPECT_EQ(WhitePixels(frame, 100, lineTop, 600, lineTop + h), 0);
  // The cursor image over everything.
  EXPECT_TRUE(Near(RgbAt(frame, 160, 400), {0xFF, 0xFF, 0x00}));

  // The next frame shows the normal image again.
  device->Clear();
  ui.Draw(*device);
  frame = Frame(*device);
  EXPECT_TRUE(Near(RgbAt(frame, 452, 142), {0xC0, 0x00, 0x00}));
}

// Rows from the first to the last with white in the rectangle, 0 for none.
int InkHeight(const Image& image, int left, int top, int right, int bottom) {
  int first = -1, last = -1;
  for (int y = std::max(top, 0); y < bottom; ++y)
    if (WhitePixels(image, left, y, right, y + 1) > 0) {
      if (first < 0) first = y;
      last = y;
    }
  return first < 0 ? 0 : last - first + 1;
}

TEST(InterfaceScale, TallScreensGrowTheInterfaceFromThe768LineLayout) {
  TempGameDir dir;
  WriteFixtureSkin(dir);
  struct Case {
    int width, height;
    bool scaling;
    float scale;  // expected
  } cases[] = {
      {1024, 768, true, 1.0f},
      {1920, 1080, true, 1080.0f / 768},
      {1920, 1080, false, 1.0f},  // kept 1:1
  };
  int layoutText = 0;  // the text height at 768 lines
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + (c.scaling ? " scaled" : " 1:1"));
    auto device = MakeTestDevice(c.width, c.height, RendererKind::OpenGl);
    ASSERT_NE(device, nullptr) << "no offscreen OpenGL";
    device->SetInterfaceScaling(c.scaling);
    EXPECT_FLOAT_EQ(device->InterfaceScale(), c.scale);
    FontTable fonts;
    fonts.SetDevice(device.get());
    device->SetClearColor(0, 0, 0);
    device->Clear();
    UiManager ui;
    ui.Init(*device, fonts, [](const UiEvent&) { return 0; });
    ui.Print("HELLO");
    ui.Draw(*device);
    const Image frame = Frame(*device);

    // The newest console line sits three pixels and a line above the input line.
    const int h = fonts.LineHeight(ui.Console()->Font());
    const int lineTop = c.height / 4 - 3 * h - 3;
    const int text = InkHeight(frame, 9, lineTop - 2, 300, lineTop + h + 1);
    ASSERT_GT(text, 3);
    if (c.height == 768) layoutText = text;
    EXPECT_NEAR(text, c.scale * static_cast<float>(layoutText), 1.0f);

    // Resume, the menu's first button, at (10, 10) of the dialog at
    // (width - 200, height / 4 + 10), all in layout pixels.
    const float s = c.scale;
    const int x = static_cast<int>(static_cast<float>(c.width) - 200 * s + 12 * s);
    const int y = static_cast<int>(static_cast<float>(c.height / 4) + 20 * s + 2 * s);
    EXPECT_TRUE(Near(RgbAt(frame, x, y), {0xC0, 0x00, 0x00}));
    const int right = static_cast<int>(static_cast<float>(c.width) - 200 * s + 188 * s);
    EXPECT_TRUE(Near(RgbAt(frame, right, y), {0xC0, 0x00, 0x00})) << "180 wide, scaled";
  }
}

}  // namespace
