// Fights as a player has them, replayed on the Null renderer with fixed steps
// and read back through the console's "status" line: a gunman far off killed
// by a burst, a gunman's fire that finds the player whichever way he looks,
// death that is final, and a menu click that stays in the menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/paths.h"
#include "support/console_replay.h"
#include "support/map_writer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "world/object_map.h"

namespace {

// A flat level, 128 samples 4 units apart, with the shipped player in the
// middle facing north (+z) and shipped gunmen placed by the test.
class Combat : public ::testing::Test {
 protected:
  static constexpr float kSize = 128 * 4;

  void SetUp() override {
    game = InstallGame(dir, {"art", "system"});
    dir.Write("scripts/intro.shil", "");
  }

  // Gunmen `ahead` units north of the player and `east` units east, facing
  // `heading` degrees (0 is north, away from the player; 180 towards him).
  struct Gunman {
    float ahead, east;
    int heading;
  };
  void Place(std::vector<Gunman> gunmen) {
    ObjectMap map;
    map.types = {"..\\art\\characters\\avatar.ini", "..\\art\\characters\\terrorist.ini"};
    map.placements = {{0, 0.5f, 0.5f, 0, ""}};
    for (Gunman g : gunmen)
      map.placements.push_back({1, 0.5f + g.east / kSize, 0.5f - g.ahead / kSize, int16_t(g.heading), ""});
    std::string bytes, error;
    ASSERT_TRUE(EncodeObjectMap(map, bytes, error)) << error;
    ASSERT_TRUE(paths::WriteFileAtomic("..\\maps\\objects.m4d", bytes));
    MapSpec spec;
    spec.objectmap = "..\\maps\\objects.m4d";
    WriteMap("..\\maps\\canyon.ini", spec, 128, 128, [](int, int) -> uint8_t { return 40; },
             [](int, int) -> uint8_t { return 0; });
  }

  ProgramResult Play(int frames, const std::string& replay, const char* dt = "0.02") {
    dir.Write("replay.txt", replay);
    return RunProgram(game, {"--no-launcher", "--renderer", "null", "--mode", "640x480", "--frames",
                             std::to_string(frames), "--fixed-dt", dt, "--replay",
                             (dir.Root() / "replay.txt").string()});
  }

  TempGameDir dir;
  std::string game;
};

constexpr const char* kLeaveMenu = "2 key down Escape\n3 key up Escape\n";

TEST_F(Combat, ABurstKillsAGunmanTwoHundredUnitsAway) {
  // At 500 frames a second, where a shot's damage once shrank with the frame
  // (a clip did less than a quarter of a gunman's health): two seconds of
  // fire, a second for the last rounds to arrive.
  Place({{200, 0, 0}});
  ProgramResult r = Play(1600, std::string(kLeaveMenu) + TypeAt(10, "status") +
                                   "20 button down left 320 240\n1020 button up left 320 240\n" +
                                   TypeAt(1580, "status"),
                         "0.002");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<Status> s = StatusLines(r.out);
  ASSERT_EQ(s.size(), 2u) << r.out;
  EXPECT_EQ(s[0].enemies, 1);
  EXPECT_EQ(s[0].health, 1000);
  EXPECT_LT(s[1].reserve + s[1].clip, s[0].reserve + s[0].clip) << "the rifle fired";
  EXPECT_EQ(s[1].enemies, 0) << r.out;
}

TEST_F(Combat, AGunmansFireFindsAPlayerLookingDown) {
  // Facing the player from 40 units; the player's view 6 degrees down
  // (30 pixels at the default sensitivity) or level.
  Place({{40, 0, 180}});
  for (int down : {30, 0}) {
    SCOPED_TRACE(down);
    ProgramResult r =
        Play(260, std::string(kLeaveMenu) + "5 mouse move 320 " + std::to_string(240 + down) +
                      "\n" + TypeAt(10, "status") + TypeAt(250, "status"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<Status> s = StatusLines(r.out);
    ASSERT_EQ(s.size(), 2u) << r.out;
    EXPECT_LT(s[1].health, s[0].health - 100) << r.out;
  }
}

TEST_F(Combat, DeathIsFinal) {
  // Three gunmen in a fan at 40 to 42 units, all facing the player: a few
  // seconds under their fire kill him, and the fire keeps hurting until then.
  Place({{40, 0, 180}, {30, 30, 225}, {30, -30, 135}});
  std::string replay = kLeaveMenu;
  for (int f = 10; f <= 310; f += 50) replay += TypeAt(f, "status");
  // Dead by now: the trigger pulled for a second, then three more seconds.
  replay += "330 button down left 320 240\n380 button up left 320 240\n" + TypeAt(400, "status") +
            TypeAt(550, "status");
  ProgramResult r = Play(560, replay);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<Status> s = StatusLines(r.out);
  ASSERT_EQ(s.size(), 9u) << r.out;
  for (size_t i = 1; i < 7 && s[i - 1].health > 0; ++i)
    EXPECT_LT(s[i].health, s[i - 1].health) << "a second without a wound, at line " << i;
  const Status dead = s[6];
  EXPECT_EQ(dead.health, 0) << r.out;
  for (const Status& after : {s[7], s[8]}) {
    EXPECT_EQ(after.health, 0);
    EXPECT_EQ(after.clip, dead.clip) << "the dead fired";
    EXPECT_EQ(after.reserve, dead.reserve);
    EXPECT_EQ(after.enemies, 3) << "the gunmen shot each other";
  }
}

TEST_F(Combat, ResumeClickedInTheMenuFiresNothing) {
  Place({});
  // The menu is open at the start; "Resume" sits at (450, 130), 180 x 20.
  ProgramResult r = Play(40, "5 button down left 540 140\n20 button up left 540 140\n" +
                                 TypeAt(25, "status"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<Status> s = StatusLines(r.out);
  ASSERT_EQ(s.size(), 1u) << r.out;
  EXPECT_EQ(s[0].clip, 30);
  EXPECT_EQ(s[0].reserve, 120);
}

}  // namespace
