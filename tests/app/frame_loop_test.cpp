// The frame loop on a started game (Null back end, no window): what the first
// frame does and does not do, replayed keys reaching the controls.
#include "app/frame_loop.h"

#include <gtest/gtest.h>

#include "app/game_app.h"
#include "support/started_game.h"
#include "support/temp_dir.h"

namespace {

struct FrameLoopTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(StartNullGame(app, "..\\maps\\canyon.ini"));
  }

  static std::vector<ReplayEvent> Replay(const char* text) {
    std::vector<ReplayEvent> events;
    std::string error;
    EXPECT_TRUE(ParseReplay(text, events, error)) << error;
    return events;
  }

  TempGameDir dir;
  GameApp app;
};

TEST_F(FrameLoopTest, TheFirstFrameTakesNoControls) {
  app.SetFixedStep(0.5f);
  FrameLoop first(app, nullptr, {1, Replay("0 key down W\n")});
  first.Run();
  EXPECT_EQ(first.FramesDone(), 1);
  EXPECT_EQ(first.GameTime(), 0.0);
  EXPECT_FALSE(app.Input().IsKeyDown(scan::kW));
}

TEST_F(FrameLoopTest, ReplayedKeysReachTheControlsFromTheSecondFrame) {
  app.SetFixedStep(0.5f);
  FrameLoop loop(app, nullptr, {3, Replay("0 key down W\n2 key up W\n")});
  loop.Run();
  EXPECT_EQ(loop.FramesDone(), 3);
  EXPECT_FLOAT_EQ(static_cast<float>(loop.GameTime()), 2 * GameApp::kMaxFrameTime);
  EXPECT_FALSE(app.Input().IsKeyDown(scan::kW));

  FrameLoop held(app, nullptr, {2, Replay("0 key down W\n")});
  held.Run();
  EXPECT_TRUE(app.Input().IsKeyDown(scan::kW));
}

}  // namespace
