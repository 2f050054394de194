/*
 * Turns lists of command-line words into a GameOptions with ParseGameOptions and checks the
 * fields: a long set of flags together, --edit alone implying other settings, and a table of
 * inputs that must be refused.
 */
#include "app/game_options.h"

#include <gtest/gtest.h>

namespace {

TEST(GameOptions, ParsesTheHeadlessFlags) {
  GameOptions o;
  std::string error;
  ASSERT_TRUE(ParseGameOptions({"--no-launcher", "--level", "..\\maps\\mountains.ini", "--windowed",
                                "--mode", "800x600", "--renderer", "null", "--frames", "600",
                                "--fixed-dt", "0.016", "--replay", "run.txt", "--record-frame",
                                "frame.rec"},
                               o, error))
      << error;
  EXPECT_TRUE(o.noLauncher);
  EXPECT_EQ(o.level, "..\\maps\\mountains.ini");
  EXPECT_TRUE(o.windowed);
  // The one word "800x600" is split at the x into both numbers.
  EXPECT_EQ(o.modeWidth, 800);
  EXPECT_EQ(o.modeHeight, 600);
  EXPECT_TRUE(o.nullRenderer);
  EXPECT_EQ(o.frames, 600);
  EXPECT_FLOAT_EQ(o.fixedDt, 0.016f);
  EXPECT_EQ(o.replay, "run.txt");
  EXPECT_EQ(o.recordFrame, "frame.rec");
}

TEST(GameOptions, EditOpensTheLevelWithoutTheLauncher) {
  GameOptions o;
  std::string error;
  ASSERT_TRUE(ParseGameOptions({"--edit", "..\\maps\\canyon.ini", "--windowed"}, o, error)) << error;
  EXPECT_TRUE(o.edit);
  // No --no-launcher was passed: --edit sets this and the level by itself.
  EXPECT_TRUE(o.noLauncher);
  EXPECT_EQ(o.level, "..\\maps\\canyon.ini");
}

TEST(GameOptions, RejectsBadValues) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--mode", "800"}, {"--mode", "0x600"}, {"--renderer", "vulkan"}, {"--frames", "-3"},
           {"--fixed-dt", "0"}, {"--fixed-dt", "abc"}, {"--level"}, {"--edit"}, {"--bogus"},
           {"--record-frame", "frame.rec"}}) {
    GameOptions o;
    // A value no row asks for. After a refusal it must still be 7, so {"--frames", "-3"} may not
    // store -3 before it fails.
    o.frames = 7;
    std::string error;
    EXPECT_FALSE(ParseGameOptions(args, o, error)) << args[0];
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(o.frames, 7);
  }
}

}  // namespace
