// The shipped default level as the player first sees it: from the avatar's
// eyes, sky above and ground below, the health in red at the bottom left, and
// the view moving on when W is held.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/image.h"
#include "support/image_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(FirstPerson, TheDefaultLevelFromEyeHeight) {
  TempGameDir dir;
  const std::string game = InstallGame(dir, {"art", "maps", "scripts", "system"});
  // Out of the menu; a picture; W held for 100 frames; a picture; two more
  // once the avatar has stopped.
  dir.Write("replay.txt",
            "40 key down Escape\n41 key up Escape\n"
            "60 key down F5\n61 key up F5\n"
            "70 key down W\n170 key up W\n"
            "180 key down F5\n181 key up F5\n"
            "250 key down F5\n251 key up F5\n"
            "260 key down F5\n261 key up F5\n");
  ProgramResult run = RunProgram(
      game,
      {"--no-launcher", "--windowed", "--mode", "320x240", "--frames", "270", "--fixed-dt",
       "0.016", "--replay", (dir.Root() / "replay.txt").string()});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  const std::vector<Image> shots = ReadScreenshots(4, 320, 240);
  ASSERT_EQ(shots.size(), 4u);
  const Image &start = shots[0], &walked = shots[1], &still1 = shots[2], &still2 = shots[3];

  // Level, at eye height: blue sky at the top, ground (not sky) at the bottom.
  Rgb sky = RgbAt(start, 160, 5), ground = RgbAt(start, 160, 230);
  EXPECT_GT(sky.b, sky.r + 30) << "sky at the top";
  EXPECT_GT(sky.b, 120);
  EXPECT_LT(ground.b, ground.g) << "ground at the bottom";
  EXPECT_LT(ground.b, 120);

  // "+100" in red at (10, height - 24).
  EXPECT_GT(RedPixels(start, 8, 240 - 24, 50, 240), 10) << "the health display";

  // The ground in the lower half changes while walking, not while standing.
  double moved = MeanDifference(start, walked, 0, 120, 320, 240 - 30);
  double stood = MeanDifference(still1, still2, 0, 120, 320, 240 - 30);
  EXPECT_GT(moved, 5 * stood + 2) << "walked " << moved << ", stood " << stood;
}

}  // namespace
