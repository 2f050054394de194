// The game on a player's desktop: what it says without a display, and a
// window made larger while it plays.
#include <gtest/gtest.h>

#include "app/launcher.h"
#include "files/image.h"
#include "support/image_fixtures.h"
#include "support/map_writer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

class DesktopE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    game = InstallGame(dir, {"art", "scripts", "system"});
    WriteMap("..\\maps\\canyon.ini", MapSpec{}, 17, 17, [](int, int) -> uint8_t { return 0; },
             [](int, int) -> uint8_t { return 0; });
  }

  TempGameDir dir;
  std::string game;
};

TEST_F(DesktopE2e, WithoutADisplayItSaysWhatItNeedsAndEnds) {
  // Over SSH: no desktop and no driver chosen by the caller. A run that did not
  // notice would sit in an invisible launcher until the timeout.
  const RunSettings noDisplay{{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, 30};
  for (std::vector<std::string> args : {std::vector<std::string>{},
                                        {"--no-launcher", "--frames", "5"},
                                        {"--renderer", "null"}}) {
    SCOPED_TRACE(args.empty() ? "launcher" : args[0] + " " + args[1]);
    ProgramResult r = RunProgram(game, args, noDisplay);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--renderer null"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_LT(r.maxResidentKb, 100 * 1024);
  }
  // Drawing nothing needs no display at all.
  ProgramResult headless =
      RunProgram(game, {"--no-launcher", "--renderer", "null", "--frames", "3"}, noDisplay);
  EXPECT_EQ(headless.exitCode, 0) << headless.err;
  EXPECT_NE(headless.out.find("\nframes 3 "), std::string::npos) << headless.out;
}

TEST_F(DesktopE2e, LauncherTestSystemFliesOverTheLevelAndSaysWhatItMeasured) {
  // A fixed step keeps the flight short: 20 s of game time in ninths of a second.
  dir.Write("replay.txt",
            "launcher click Benchmark\nlauncher click Test System\nlauncher click Apply\n"
            "launcher click Exit\n");
  ProgramResult r = RunProgram(game, {"--fixed-dt", "0.5", "--replay", (dir.Root() / "replay.txt").string()},
                               {{}, 120});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const size_t at = r.out.find("Test System: test-flight frames ");
  ASSERT_NE(at, std::string::npos) << r.out;
  FlightFigures f;
  ASSERT_TRUE(FindFlightLine(r.out.substr(at), f));
  EXPECT_GE(f.frames, 180);  // 20 s at most 1/9 s a frame
  EXPECT_GT(f.averageFps, 0);
  EXPECT_GT(f.lowFps, 0);
  EXPECT_LE(f.lowFps, f.averageFps);
  EXPECT_NE(r.out.find(" renderer "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" recommended "), std::string::npos) << r.out;
}

TEST(DesktopWindow, AResizedWindowIsLaidOutForItsNewSize) {
  // The shipped level without its scripts: no cut scene moves the camera
  // between the pictures. A picture with the menu, one without.
  TempGameDir dir;
  const std::string game = InstallGame(dir, {"art", "maps", "system"});
  dir.Write("replay.txt",
            "5 window resize 1200 700\n"
            "20 key down F5\n21 key up F5\n"
            "25 key down Escape\n26 key up Escape\n"
            "35 key down F5\n36 key up F5\n");
  ProgramResult run = RunProgram(
      game, {"--no-launcher", "--windowed", "--mode", "800x600", "--frames", "40", "--fixed-dt",
             "0.016", "--replay", (dir.Root() / "replay.txt").string()},
      {{}, 120});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::vector<Image> shots = ReadScreenshots(2, 1200, 700);
  ASSERT_EQ(shots.size(), 2u);
  const Image& menu = shots[0];
  const Image& play = shots[1];

  // The health in red at the new bottom left corner.
  EXPECT_GT(RedPixels(play, 8, 700 - 24, 50, 700), 10) << "the health display";

  // The menu's buttons at (width - 190, height / 4 + 20), none where the
  // 800 x 600 layout had them.
  const double atNew = MeanDifference(menu, play, 1010, 195, 1190, 280);
  const double atOld = MeanDifference(menu, play, 610, 170, 790, 250);
  EXPECT_GT(atNew, 10) << "menu at the new place";
  EXPECT_GT(atNew, 4 * atOld + 2) << "new " << atNew << ", old " << atOld;
}

}  // namespace
