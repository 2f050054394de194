// The shipped rifle in the default level, played as a person plays: the
// first-person view shows the rifle and its counters, and a click fires it
// (the clip counter drops and smoke puffs at the muzzle).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/image.h"
#include "support/image_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Pixels in the rectangle [x0, x1) x [y0, y1) that differ between the images.
int Changed(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      Rgb p = RgbAt(a, x, y), q = RgbAt(b, x, y);
      if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60) ++n;
    }
  return n;
}

TEST(Weapon, TheRifleFiresInTheDefaultLevel) {
  TempGameDir dir;
  const std::string game = InstallGame(dir, {"art", "maps", "scripts", "system"});
  // Out of the menu; a picture; one click; a picture while the smoke hangs.
  dir.Write("replay.txt",
            "40 key down Escape\n41 key up Escape\n"
            "60 key down F5\n61 key up F5\n"
            "70 button down left 160 120\n71 button up left 160 120\n"
            "72 key down F5\n73 key up F5\n");
  ProgramResult run = RunProgram(
      game,
      {"--no-launcher", "--windowed", "--mode", "320x240", "--frames", "80", "--fixed-dt",
       "0.016", "--replay", (dir.Root() / "replay.txt").string()});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  Image before, after;
  ASSERT_EQ(before.Read("..\\screenshots\\ss0000.bmp"), 0);
  ASSERT_EQ(after.Read("..\\screenshots\\ss0001.bmp"), 0);
  ASSERT_EQ(before.width, 320);
  ASSERT_EQ(before.height, 240);

  // The reserve in red at (width - 60, height - 32), the clip in white left of it.
  int red = 0, white = 0;
  for (int y = 240 - 32; y < 240 - 14; ++y)
    for (int x = 320 - 110; x < 320; ++x) {
      Rgb p = RgbAt(before, x, y);
      if (p.r > 180 && p.g < 80 && p.b < 80) ++red;
      if (p.r > 200 && p.g > 200 && p.b > 200) ++white;
    }
  EXPECT_GT(red, 10) << "the reserve counter";
  EXPECT_GT(white, 10) << "the clip counter";

  // The rifle in the lower right: dark steel over the brighter ground.
  int steel = 0;
  for (int y = 140; y < 200; ++y)
    for (int x = 180; x < 220; ++x) {
      Rgb p = RgbAt(before, x, y);
      if (p.r < 90 && p.g < 90 && p.b < 100 && std::abs(p.g - p.b) < 25) ++steel;
    }
  EXPECT_GT(steel, 20) << "the rifle";

  // "30" became "29"; the muzzle smoke brightens the view above the rifle.
  EXPECT_GT(Changed(before, after, 320 - 105, 240 - 32, 320 - 65, 240 - 14), 5) << "the clip";
  EXPECT_GT(Changed(before, after, 170, 120, 210, 160), 5) << "the smoke";
}

}  // namespace
