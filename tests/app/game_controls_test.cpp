// The player controls of a started game (Null back end, a flat fixture level):
// keys and mouse as the control step reads them, the camera keys, the restart
// after death, and the characters that use, pick up and answer.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "app/game_app.h"
#include "entities/avatar.h"
#include "support/started_game.h"
#include "support/temp_dir.h"
#include "input/key_codes.h"

namespace {

constexpr float kDt = 0.016f;
constexpr float kDegrees = 0.017453292f;

// Reports a fixed 640 x 480 window, whose centre (320, 240) is the point MoveMouse counts from.
// Warps are ignored, so the cursor position changes only where a test calls CursorMoved.
class FakeCursor : public InputSource {
 public:
  std::pair<int, int> WindowSize() const override { return {640, 480}; }
  void WarpCursor(int, int) override {}
};

// Remembers what it was asked to do.
class Machine : public Entity {
 public:
  // Keeps the action type and drops the three numbers, so the tests compare which actions arrived
  // and in what order.
  void Act(int type, float, float, float) override { acts.push_back(type); }
  std::vector<int> acts;
};

class GameControls : public ::testing::Test {
 protected:
  // The input source goes in before any frame runs, and Escape comes before the settling frames
  // because the menu keeps the keys from the player. Thirty frames are 0.48 seconds of game time.
  void SetUp() override {
    WriteFlatLevel();
    ASSERT_TRUE(StartNullGame(app, "..\\maps\\flat.ini"));
    app.SetFixedStep(kDt);
    ASSERT_TRUE(app.Input().Init(std::make_unique<FakeCursor>()));
    app.OnKeyDown(vk::kEscape, scan::kEscape);  // out of the menu, into play
    ASSERT_EQ(app.Ui().GetMode(), UiManager::kModeHidden);
    for (int i = 0; i < 30; ++i) Frame();  // lands and settles
  }

  Avatar& Body() { return app.GetWorld().GetAvatar(); }
  Camera& View() { return app.GetWorld().GetCamera(); }

  // One pass of the frame loop's game steps with a fixed time step.
  void Frame() {
    app.AdvanceClock();
    app.ApplyControls();
    app.StepWorld();
  }
  // Sets only the held state that ApplyControls reads, and it lasts until a call with down false.
  // Keys handled as single presses, such as Escape and E, go through app.OnKeyDown instead.
  void Hold(int scanCode, bool down = true) { app.Input().KeyChanged(scanCode, down); }
  // The cursor is measured on the frame after it moved.
  void MoveMouse(int dx, int dy) {
    // The offsets are from the window's centre, not from where the previous call left the cursor.
    app.Input().CursorMoved(320 + dx, 240 + dy);
    Frame();
    Frame();
  }

  TempGameDir dir;
  GameApp app;
};

TEST_F(GameControls, StartsInFirstPersonAtEyeHeight) {
  EXPECT_EQ(View().mode, Camera::kFirstPerson);
  EXPECT_TRUE(View().Follows(Body()));
  EXPECT_FLOAT_EQ(View().offset.y, 0.75f * Avatar::kStandInHeight);
  EXPECT_FLOAT_EQ(Body().placement.position.y, 100);
}

TEST_F(GameControls, WalkingKeysAndShift) {
  struct Case {
    std::vector<int> keys;
    float forward, strafe;  // the walking input of the frame
  } cases[] = {
      {{scan::kW}, 50, 0},
      {{scan::kUp}, 50, 0},
      {{scan::kS}, -50, 0},
      {{scan::kW, scan::kS}, 0, 0},
      {{scan::kD}, 0, 50},
      {{scan::kLeft}, 0, -50},
      {{scan::kA, scan::kD}, 0, 0},
      {{scan::kW, scan::kLeftShift}, 20, 0},
      {{scan::kRight, scan::kRightShift}, 0, 20},
  };
  for (const Case& c : cases) {
    // Clears what the case before left behind, so that the velocity read below comes from this
    // case's keys alone.
    Body().velocity = {};
    for (int key : c.keys) Hold(key);
    app.AdvanceClock();
    app.ApplyControls();  // yaw 0: forward is +z, strafe +x
    // Read before StepWorld, which may change the velocity. Opposite keys cancel: W and S together
    // give 50 - 50 = 0.
    EXPECT_FLOAT_EQ(Body().velocity.z, c.forward) << c.keys[0];
    EXPECT_FLOAT_EQ(Body().velocity.x, c.strafe) << c.keys[0];
    for (int key : c.keys) Hold(key, false);
    app.StepWorld();
  }
}

TEST_F(GameControls, JumpImpulseFollowsShift) {
  ASSERT_TRUE(Body().onGround);
  Hold(scan::kSpace);
  app.ApplyControls();
  EXPECT_FLOAT_EQ(Body().velocity.y, 1 + 50);
  Hold(scan::kSpace, false);
  // Space is up by now, or he would jump again on landing. The wait ends once he is down and no
  // longer rising, at the latest after 200 frames (3.2 seconds), since the second jump also has to
  // start from the ground.
  for (int i = 0; i < 200 && !(Body().onGround && Body().velocity.y <= 1); ++i) Frame();
  Hold(scan::kInsert);
  Hold(scan::kLeftShift);
  app.ApplyControls();
  EXPECT_FLOAT_EQ(Body().velocity.y, 1 + 20);
}

TEST_F(GameControls, MouseLookTurnsTheBodyAndTiltsTheCamera) {
  ASSERT_FLOAT_EQ(app.MouseSensitivity(), 4) << "the default";
  MoveMouse(100, 50);
  // Sensitivity 4 times 0.05 is 0.2 degrees a pixel: 100 pixels turn him 20 degrees and 50 pixels
  // tilt the view 10.
  EXPECT_NEAR(Body().placement.yaw, 4 * 0.05f * 100 * kDegrees, 1e-5);
  EXPECT_NEAR(View().pitch, 4 * 0.05f * 50 * kDegrees, 1e-5);
  EXPECT_FLOAT_EQ(Body().placement.pitch, View().pitch) << "first person aims with the eye";

  // Unclamped, this would be 2000 degrees; the pitch stops at straight down, and below at straight
  // up.
  MoveMouse(0, 10000);
  EXPECT_NEAR(View().pitch, 90 * kDegrees, 1e-5);
  MoveMouse(0, -20000);
  EXPECT_NEAR(View().pitch, -90 * kDegrees, 1e-5);

  Hold(scan::kF3);  // free camera: the mouse only turns the body
  Frame();
  Hold(scan::kF3, false);
  float pitch = View().pitch;
  MoveMouse(0, 30);
  EXPECT_FLOAT_EQ(View().pitch, pitch);
  // In first person the body had followed the eye to -90 degrees; leaving that mode levels it
  // again.
  EXPECT_EQ(Body().placement.pitch, 0);
}

TEST_F(GameControls, ThePlayBeginsWithoutATurn) {
  // Wherever the cursor was left in the menu, resuming play does not turn.
  app.OnKeyDown(vk::kEscape, scan::kEscape);
  Frame();
  // This is 280 pixels right of the centre and 220 above it, which taken as travel would turn him
  // 56 degrees.
  app.Input().CursorMoved(600, 20);
  app.OnKeyDown(vk::kEscape, scan::kEscape);
  float yaw = Body().placement.yaw, pitch = View().pitch;
  Frame();
  Frame();
  EXPECT_FLOAT_EQ(Body().placement.yaw, yaw);
  EXPECT_FLOAT_EQ(View().pitch, pitch);
}

TEST_F(GameControls, CameraKeysAndSlowMotion) {
  struct Case {
    int key;
    int mode;
  } cases[] = {{scan::kF2, Camera::kFollow}, {scan::kF3, Camera::kFree},
               {scan::kF1, Camera::kFirstPerson}};
  // First person comes last because it is the starting mode: pressed first, F1 would show no
  // change.
  for (const Case& c : cases) {
    Hold(c.key);
    app.ApplyControls();
    Hold(c.key, false);
    EXPECT_EQ(View().mode, c.mode);
  }
  float distance = View().distance;
  Hold(scan::kPageUp);
  Frame();
  EXPECT_FLOAT_EQ(View().distance, distance + 10 * kDt);
  Hold(scan::kPageUp, false);
  Hold(scan::kPageDown);
  Frame();
  Frame();
  // One frame up added 0.16 and two frames down took 0.32, which leaves 0.16 below the start.
  EXPECT_FLOAT_EQ(View().distance, distance - 10 * kDt);
  Hold(scan::kPageDown, false);

  app.Input().ButtonChanged(1, true);
  app.AdvanceClock();
  // AdvanceClock sets the frame time and the control step then halves it for the held button, so
  // the order matters.
  app.ApplyControls();
  EXPECT_FLOAT_EQ(app.FrameTime(), kDt / 2);
}

TEST_F(GameControls, RestartsOnlyAfterDeath) {
  Body().health = 500;
  Hold(scan::kR);
  Frame();
  EXPECT_FLOAT_EQ(Body().health, 500) << "alive, R reloads";
  Hold(scan::kR, false);

  // Zero health alone makes him dead, with no damage dealt.
  Body().health = 0;
  Hold(scan::kW);
  Frame();
  EXPECT_EQ(Body().velocity.z, 0) << "the dead do not walk";
  Hold(scan::kW, false);
  Hold(scan::kDelete);
  Frame();
  Hold(scan::kDelete, false);
  EXPECT_FLOAT_EQ(Body().health, Avatar::kFullHealth);
}

TEST_F(GameControls, TheMenuAndCutScenesTakeTheKeys) {
  app.OnKeyDown(vk::kEscape, scan::kEscape);  // the menu
  // W stays held to the end of the test, so the last check shows that walking resumes without a
  // new press.
  Hold(scan::kW);
  Frame();
  EXPECT_EQ(Body().velocity.z, 0);
  app.OnKeyDown(vk::kEscape, scan::kEscape);
  app.GetWorld().SetMovieMode(true);
  Frame();
  EXPECT_EQ(Body().velocity.z, 0);
  Hold(scan::kF2);
  Frame();
  EXPECT_EQ(View().mode, Camera::kFirstPerson);
  app.GetWorld().SetMovieMode(false);
  Frame();
  EXPECT_GT(Body().velocity.z, 40) << "walking again";
}

TEST_F(GameControls, UsePickUpAndAnswer) {
  auto* machine = new Machine;
  // At 20 units the machine is nearer than the coin at 29, and both are within reach.
  machine->placement.position = Body().placement.position + Vec3{20, 0, 0};
  ASSERT_GE(app.GetWorld().Register(machine), 0);
  auto* coin = new Machine;
  coin->collectible = true;
  coin->label = "a gold coin";
  coin->placement.position = Body().placement.position + Vec3{0, 0, 29};
  ASSERT_GE(app.GetWorld().Register(coin), 0);

  app.OnKeyDown('E', scan::kE);  // the nearer one is used
  EXPECT_EQ(machine->acts, std::vector<int>{0});
  app.OnChar('1', 1);  // not a cut scene: the number keys choose weapons
  EXPECT_EQ(machine->acts, std::vector<int>{0});

  machine->placement.position.x += 100;  // out of reach
  app.OnKeyDown('E', scan::kE);
  EXPECT_EQ(coin->Holder(), &Body()) << "picked up";
  ASSERT_EQ(Body().children.size(), 1u);
  ASSERT_FALSE(app.Ui().Messages().Lines().empty());
  EXPECT_EQ(app.Ui().Messages().Lines().back().text, "Picked up a gold coin.");
  app.OnKeyDown('E', scan::kE);
  EXPECT_TRUE(coin->acts.empty()) << "held things are not reached again";

  machine->placement.position.x -= 100;
  app.GetWorld().SetMovieMode(true);
  // The choices count from zero, so the key 3 arrives as action 2. The E after it adds nothing,
  // although the machine is back in reach.
  app.OnChar('3', 1);
  app.OnKeyDown('E', scan::kE);
  EXPECT_EQ(machine->acts, (std::vector<int>{0, 2})) << "a conversation choice; no use";
}

}  // namespace
