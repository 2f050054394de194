// The editor's brush ring as the level maker sees it, read back from the
// offscreen OpenGL device: centred where the pointer meets the ground, and
// lying on the ground's shape (a step in the ground shows in its outline).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <functional>

#include "app/game_app.h"
#include "files/image.h"
#include "support/image_fixtures.h"
#include "support/map_writer.h"
#include "support/started_game.h"
#include "support/temp_dir.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr float kEyeHeight = 300;
constexpr float kRadius = 20;

// The brush's colour over light ground: much red and green, little blue.
bool Ring(const Image& frame, int x, int y) {
  const uint32_t p = PixelAt(frame, x, y);
  const int red = int((p >> 16) & 0xff), green = int((p >> 8) & 0xff), blue = int(p & 0xff);
  return red > 170 && green > 130 && blue < 130 && red - blue > 80;
}

// Pixels from (x, y) to the first ring pixel, walking by step; -1 for none.
int ToRing(const Image& frame, int x, int y, int step) {
  for (int d = 1; x + d * step >= 0 && x + d * step < frame.width; ++d)
    if (Ring(frame, x + d * step, y)) return d;
  return -1;
}

struct Case {
  const char* ground;
  std::function<uint8_t(int, int)> height;  // blue byte: 40 is 100 units, 60 is 150
  int pointerX;                             // where the pointer is on the middle row
};

TEST(EditorRingGl, TheRingLiesOnTheGroundWhereThePointerIs) {
  // A 128-unit level seen from 300 units up, straight down: east is to the
  // right. Where the ground steps up east of the pointer, the ring's eastern
  // half lies 50 units nearer the eye and so reaches farther out on the screen.
  const Case cases[] = {
      {"flat", [](int, int) -> uint8_t { return 40; }, 700},
      {"flat, pointer further right", [](int, int) -> uint8_t { return 40; }, 780},
      {"a step up east of the pointer", [](int c, int) -> uint8_t { return c >= 16 ? 60 : 40; }, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ground);
    TempGameDir dir;
    MapSpec spec;
    WriteMap("..\\maps\\ring.ini", spec, 32, 32, c.height, [](int, int) -> uint8_t { return 0; });
    GameApp app;
    // Wide enough for the ground to show right of the editor's window.
    LauncherChoice choice = WindowedChoice("..\\maps\\ring.ini");
    choice.mode.width = kWidth;
    choice.mode.height = kHeight;
    ASSERT_TRUE(app.Start(nullptr, choice));
    app.SetFarPlane(1000);  // the level has no weather to set it
    ASSERT_TRUE(app.OpenEditor());
    EditorMode& editor = app.Editor();
    app.Render();  // the device's projection
    const float scale = app.Backend().GetTransform(TransformType::Projection).m[0][0];
    const float unitsPerPixel = (kEyeHeight - 100) / (scale * kWidth / 2);
    // Where the pointer of the first case sees x = 56, just west of the step.
    editor.eye = {56 - float(700 - kWidth / 2) * unitsPerPixel, kEyeHeight, 64};
    editor.yaw = 0;
    editor.pitch = 1.5707f;
    editor.Panels().brush.radius = kRadius;
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = c.pointerX;
    move.motion.y = kHeight / 2;
    app.OnInputEvent(move);
    app.AdvanceClock();
    app.ApplyControls();
    ASSERT_TRUE(editor.Pointed());
    Image frame;
    app.CaptureNextFrame(frame);
    app.Render();
    ASSERT_EQ(frame.width, kWidth);

    const int y = kHeight / 2;
    EXPECT_FALSE(Ring(frame, c.pointerX, y)) << "the ring's middle is drawn over";
    const int east = ToRing(frame, c.pointerX, y, 1), west = ToRing(frame, c.pointerX, y, -1);
    ASSERT_GT(east, 0);
    ASSERT_GT(west, 0);
    // Where the ring's inner edge crosses the middle row, seen through the
    // device's projection from the eye straight above: east and west of the
    // pointed point, each at the ground's height there.
    const Vec3 centre = *editor.Pointed();
    const float inner = kRadius - 0.6f;
    auto screenX = [&](float x) {
      const float ground = app.GetWorld().GroundHeight(x, centre.z, false, nullptr, nullptr, nullptr);
      return kWidth / 2 + (x - editor.eye.x) * scale * (kWidth / 2) / (kEyeHeight - ground - 0.5f);
    };
    EXPECT_NEAR(float(c.pointerX), screenX(centre.x), 2) << "the ring is not under the pointer";
    EXPECT_NEAR(float(east), screenX(centre.x + inner) - float(c.pointerX), 3);
    EXPECT_NEAR(float(west), float(c.pointerX) - screenX(centre.x - inner), 3);
  }
}

}  // namespace
