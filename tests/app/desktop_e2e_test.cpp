// The game on a player's desktop: what it says without a display.
#include <gtest/gtest.h>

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

}  // namespace
