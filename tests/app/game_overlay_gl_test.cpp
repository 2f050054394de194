// What the player sees of his own death and wounds, read back from the
// offscreen OpenGL device: the two lines of "You have died" large, centred
// and apart, the red band on the edge a shot came from, and the aiming cross
// that a cut scene does without.
#include <gtest/gtest.h>

#include <vector>

#include "app/game_app.h"
#include "entities/avatar.h"
#include "files/image.h"
#include "files/image_write.h"
#include "input/key_codes.h"
#include "support/image_fixtures.h"
#include "support/map_writer.h"
#include "support/started_game.h"
#include "support/temp_dir.h"

namespace {

class OverlayGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app.Start(nullptr, WindowedChoice("..\\maps\\none.ini")));
    app.OnKeyDown(vk::kEscape, scan::kEscape);  // out of the menu, into play
    ASSERT_FALSE(app.Ui().visible);
  }

  Image Frame() {
    Image frame;
    app.CaptureNextFrame(frame);
    app.Render();
    EXPECT_GT(frame.width, 0);
    return frame;
  }

  Avatar& Body() { return app.GetWorld().GetAvatar(); }

  TempGameDir dir;
  GameApp app;
};

bool Red(const Image& frame, int x, int y) {
  const uint32_t p = PixelAt(frame, x, y);
  const int red = int((p >> 16) & 0xff), green = int((p >> 8) & 0xff), blue = int(p & 0xff);
  return red > 100 && green < 40 && blue < 40;
}

// The red pixels of rows [top, bottom): how many, and the leftmost and
// rightmost column.
struct RedSpan {
  int count = 0, left = 1 << 20, right = -1;
};
RedSpan RedIn(const Image& frame, int top, int bottom) {
  RedSpan span;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < frame.width; ++x)
      if (Red(frame, x, y)) {
        ++span.count;
        span.left = std::min(span.left, x);
        span.right = std::max(span.right, x);
      }
  return span;
}

TEST_F(OverlayGlTest, DeathTextIsTwoLargeCentredLines) {
  Body().health = 0;
  const Image frame = Frame();
  ASSERT_EQ(frame.height, 480);
  // A line is a twelfth of the screen, 40 pixels: one above the middle, one
  // below, a gap between, nothing near the top and bottom (above the health).
  const RedSpan upper = RedIn(frame, 190, 235), lower = RedIn(frame, 245, 290);
  EXPECT_GT(upper.count, 500);
  EXPECT_GT(lower.count, 500);
  EXPECT_EQ(RedIn(frame, 237, 243).count, 0) << "the lines touch";
  EXPECT_EQ(RedIn(frame, 0, 150).count + RedIn(frame, 330, 440).count, 0);
  for (const RedSpan& line : {upper, lower}) {
    EXPECT_GT(line.right - line.left, 200) << "too small to read";
    EXPECT_NEAR(line.left + line.right, 640, 20) << "not centred";
  }
  // Alive, nothing of it is drawn.
  Body().health = 1000;
  EXPECT_EQ(RedIn(Frame(), 150, 330).count, 0);
}

TEST_F(OverlayGlTest, AWoundFlashesTheEdgeTheShotCameFrom) {
  struct Probe {
    int x, y;
  };
  struct Case {
    const char* from;
    Vec3 shot;  // the shot's travel; the player faces +z
    Probe lit;
  } cases[] = {
      {"ahead", {0, 0, -3}, {320, 10}},
      {"behind", {0, 0, 3}, {320, 470}},
      {"the right", {-3, 0, 0}, {630, 240}},
      {"the left", {3, 0, 0}, {10, 240}},
  };
  const Probe edges[] = {{320, 10}, {320, 470}, {630, 240}, {10, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    Body().health = 1000;
    Body().placement.yaw = 0;
    Body().TakeDamage({}, c.shot, {});
    const Image frame = Frame();
    for (const Probe& p : edges)
      EXPECT_EQ(Red(frame, p.x, p.y), p.x == c.lit.x && p.y == c.lit.y) << p.x << ", " << p.y;
    EXPECT_FALSE(Red(frame, 320, 240)) << "the middle stays clear";
  }
}

// On a flat little level the player holds a gun whose cross is a white square.
class CrossGlTest : public OverlayGlTest {
 protected:
  void SetUp() override {
    dir.Write("art/characters/avatar.ini",
              "[properties]\ntype=avatar\n[weapon]\nweapon=..\\art\\gun.ini\n");
    dir.Write("art/gun.ini",
              "[weapon]\nammo=30\nmax_clip_ammo=10\nrate_of_fire=100\nreload_time=500\n"
              "aimer=..\\art\\aimer.bmp\n");
    ASSERT_TRUE(WriteImage("..\\art\\aimer.bmp", MakeImage(16, 16, [](int, int) { return 0xFFFFFFFFu; })));
    WriteMap("..\\maps\\flat.ini", {}, 16, 16, [](int, int) { return uint8_t(10); },
             [](int, int) { return uint8_t(0); });
    ASSERT_TRUE(app.Start(nullptr, WindowedChoice("..\\maps\\flat.ini")));
    app.OnKeyDown(vk::kEscape, scan::kEscape);
    ASSERT_FALSE(app.Ui().visible);
  }
};

// White pixels round the middle of the frame: the cross, where it is drawn.
int CrossPixels(const Image& frame) {
  int count = 0;
  for (int y = frame.height / 2 - 12; y <= frame.height / 2 + 12; ++y)
    for (int x = frame.width / 2 - 12; x <= frame.width / 2 + 12; ++x)
      count += (PixelAt(frame, x, y) & 0xFFFFFF) == 0xFFFFFF;
  return count;
}

TEST_F(CrossGlTest, TheAimingCrossIsNotDrawnInACutScene) {
  ASSERT_NE(Body().CurrentChild(), nullptr) << "holds the gun";
  EXPECT_GT(CrossPixels(Frame()), 100) << "in play the cross is there";
  app.GetWorld().SetMovieMode(true);
  EXPECT_EQ(CrossPixels(Frame()), 0);
  app.GetWorld().SetMovieMode(false);
  EXPECT_GT(CrossPixels(Frame()), 100);
}

}  // namespace
