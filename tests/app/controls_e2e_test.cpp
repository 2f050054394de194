// The controls as a player with a gamepad or rebound keys has them, replayed
// on the Null renderer with fixed steps and read back through the console's
// "status" line: the left stick walks as far as it is pushed, the right
// trigger fires, and a jump rebound in the system INI moves off its old key.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "files/ini_file.h"
#include "files/paths.h"
#include "support/console_replay.h"
#include "support/map_writer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "world/object_map.h"

namespace {

constexpr const char* kLeaveMenu = "2 key down Escape\n3 key up Escape\n";

// The shipped player alone in the middle of a flat level.
class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    game = InstallGame(dir, {"art", "system"});
    dir.Write("scripts/intro.shil", "");
    ObjectMap map;
    map.types = {"..\\art\\characters\\avatar.ini"};
    map.placements = {{0, 0.5f, 0.5f, 0, ""}};
    std::string bytes, error;
    ASSERT_TRUE(EncodeObjectMap(map, bytes, error)) << error;
    ASSERT_TRUE(paths::WriteFileAtomic("..\\maps\\objects.m4d", bytes));
    MapSpec spec;
    spec.objectmap = "..\\maps\\objects.m4d";
    WriteMap("..\\maps\\canyon.ini", spec, 128, 128, [](int, int) -> uint8_t { return 40; },
             [](int, int) -> uint8_t { return 0; });
  }

  std::vector<Status> Play(int frames, const std::string& replay) {
    dir.Write("replay.txt", replay);
    ProgramResult r = RunProgram(
        game, {"--no-launcher", "--renderer", "null", "--mode", "640x480", "--frames",
               std::to_string(frames), "--fixed-dt", "0.02", "--replay",
               (dir.Root() / "replay.txt").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return StatusLines(r.out);
  }

  TempGameDir dir;
  std::string game;
};

TEST_F(Controls, TheLeftStickWalksAsFarAsItIsPushed) {
  auto walked = [&](int deflection) {
    // Read while the stick is still over: how far the avatar slides once let
    // go is the walking physics' business.
    std::vector<Status> s = Play(
        100, std::string(kLeaveMenu) + TypeAt(10, "status") + "20 pad axis lefty " +
                 std::to_string(-deflection) + "\n" + TypeAt(70, "status"));
    if (s.size() != 2) return -1.0f;
    return std::hypot(s[1].x - s[0].x, s[1].z - s[0].z);
  };
  const float full = walked(32767), half = walked(16384), rest = walked(1000);
  ASSERT_GT(full, 20) << "walked forward";
  EXPECT_NEAR(half / full, 0.5f, 0.03f) << "full " << full << ", half " << half;
  EXPECT_LT(rest, 0.1f) << "a stick at rest inside the dead zone does not walk";
}

TEST_F(Controls, TheRightTriggerFires) {
  std::vector<Status> s = Play(120, std::string(kLeaveMenu) + TypeAt(10, "status") +
                                        "20 pad axis righttrigger 32767\n"
                                        "90 pad axis righttrigger 0\n" +
                                        TypeAt(110, "status"));
  ASSERT_EQ(s.size(), 2u);
  EXPECT_LT(s[1].clip + s[1].reserve, s[0].clip + s[0].reserve) << "ammunition spent";
}

TEST_F(Controls, AReboundJumpKeyJumpsAndTheOldOneNoLonger) {
  std::string ini;
  ASSERT_TRUE(paths::ReadFile("..\\system\\system.ini", ini));
  ini = *IniFile::SetValue(ini, "controls", "jump", "J");
  ASSERT_TRUE(paths::WriteFileAtomic("..\\system\\system.ini", ini));
  // Standing; Space pressed; later J pressed: the height a few frames on.
  std::vector<Status> s = Play(
      120, std::string(kLeaveMenu) + TypeAt(30, "status") + "40 key down Space\n45 key up Space\n" +
               TypeAt(50, "status") + "70 key down J\n75 key up J\n" + TypeAt(80, "status"));
  ASSERT_EQ(s.size(), 3u);
  EXPECT_NEAR(s[1].y, s[0].y, 0.1f) << "Space no longer jumps";
  EXPECT_GT(s[2].y, s[0].y + 1) << "J jumps";
}

}  // namespace
