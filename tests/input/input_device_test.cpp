/*
 * Feeds cursor moves and SDL events into an InputDevice without a real window, and checks what it
 * reports. The fixture hands the device a fake source with a fixed window size and shares a warp
 * counter with it. Mouse movement comes out one GetMouseDelta call late, while keys and buttons
 * change only at Poll.
 */
#include "input/input_device.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

class FakeSource : public InputSource {
 public:
  FakeSource(int w, int h, int* warps) : w(w), h(h), warps(warps) {}
  std::pair<int, int> WindowSize() const override { return {w, h}; }
  // No cursor moves and no event comes back, so the device itself has to take the cursor as
  // centred after a warp.
  void WarpCursor(int, int) override { ++*warps; }

 private:
  int w, h;
  // Points to the fixture's counter, since the test cannot reach the source once Init has taken
  // it.
  int* warps;
};

struct InputDeviceTest : ::testing::Test {
  InputDevice input;
  int warps = 0;
  void Bind(int w, int h) { ASSERT_TRUE(input.Init(std::make_unique<FakeSource>(w, h, &warps))); }
};

TEST_F(InputDeviceTest, MouseDeltaLagsOneFrameAndRecentres) {
  Bind(800, 600);
  input.CursorMoved(405, 300);
  EXPECT_EQ(input.GetMouseDelta(), std::make_pair(0, 0));  // first call
  EXPECT_EQ(input.GetMouseDelta(), std::make_pair(5, 0));  // the move, one frame later
  EXPECT_EQ(input.GetMouseDelta(), std::make_pair(0, 0));  // the mouse rests at the centre
  EXPECT_EQ(warps, 3);
}

// 801 / 2 is 400 and 601 / 2 is 300, so (397, 303) gives (-3, 3). A centre rounded up would give
// (-1, -1) for the first position.
TEST_F(InputDeviceTest, OddWindowSizeRoundsTheCentreDown) {
  Bind(801, 601);
  input.CursorMoved(400, 300);
  // This call takes the measurement and the next one returns it.
  input.GetMouseDelta();
  EXPECT_EQ(input.GetMouseDelta(), std::make_pair(0, 0));
  input.CursorMoved(397, 303);
  input.GetMouseDelta();
  EXPECT_EQ(input.GetMouseDelta(), std::make_pair(-3, 3));
}

TEST_F(InputDeviceTest, KeysAndButtonsChangeOnPoll) {
  Bind(640, 480);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_W;
  input.HandleEvent(e);
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  input.HandleEvent(e);
  EXPECT_FALSE(input.IsKeyDown(scan::kW));
  input.Poll();
  EXPECT_TRUE(input.IsKeyDown(scan::kW));
  EXPECT_TRUE(input.IsButtonDown(1));
  EXPECT_FALSE(input.IsButtonDown(0));
  // Losing the focus releases held keys without a key-up event, again from the next Poll on.
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  input.HandleEvent(e);
  input.Poll();
  EXPECT_FALSE(input.IsKeyDown(scan::kW));
  // Codes just outside 0 to 255 count as not pressed.
  EXPECT_FALSE(input.IsKeyDown(-1));
  EXPECT_FALSE(input.IsKeyDown(256));
}

// The arrow and paging keys are extended keys: their code is the plain scan code plus 0x80, so Up
// is 0x48 + 0x80 = 0xC8.
TEST(InputScanCodes, MatchThePcScanCodes) {
  struct Case {
    SDL_Scancode sdl;
    int code;
  } cases[] = {{SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_6, 0x07},
               {SDL_SCANCODE_W, 0x11},      {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F},
               {SDL_SCANCODE_D, 0x20},      {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_R, 0x13},
               {SDL_SCANCODE_F1, 0x3B},     {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_SPACE, 0x39},
               {SDL_SCANCODE_UP, 0xC8},     {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_LEFT, 0xCB},
               {SDL_SCANCODE_RIGHT, 0xCD},  {SDL_SCANCODE_PAGEUP, 0xC9},
               {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},
               {SDL_SCANCODE_DELETE, 0xD3}};
  for (const Case& c : cases) EXPECT_EQ(InputDevice::ScanCodeOf(c.sdl), c.code) << c.sdl;
}

}  // namespace
