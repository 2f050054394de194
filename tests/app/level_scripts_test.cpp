// Each level names its opening scene and its fight in its map INI; a level
// that names none gets the default scripts, and a level loaded in play ends
// the scripts of the one before.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "app/game_app.h"
#include "support/map_writer.h"
#include "support/started_game.h"
#include "support/temp_dir.h"

namespace {

// How many of the console's lines are exactly text.
int Count(GameApp& app, std::string_view text) {
  int count = 0;
  for (int i = 0; i < ConsoleWindow::kLineCount; ++i) count += app.Console()->Line(i) == text;
  return count;
}

// Frames a little apart, so that a script's Sleep(1) is over.
void Frames(GameApp& app, int n) {
  for (int i = 0; i < n; ++i) {
    app.Scripts().Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(LevelScripts, ALevelOpensWithItsOwnSceneAndTheDefaultsFillIn) {
  TempGameDir dir;
  dir.Write("scripts/intro.shil", "Print(\"the default intro\");\n");
  dir.Write("scripts/boss_battle.shil",
            "Print(\"the fight begins\");\n"
            "while (!CheckForKill()) Sleep(1);\n"
            "Print(\"the fight is over\");\n");
  dir.Write("scripts/peaks_intro.shil", "Print(\"the peaks' own intro\");\n");
  WriteFlatLevel();  // names no scripts
  MapSpec spec;
  WriteMap("..\\maps\\mountains.ini", spec, 32, 32, [](int, int) -> uint8_t { return 40; },
           [](int, int) -> uint8_t { return 0; });
  // Only the intro of its own: the fight is the default one.
  dir.Write("maps/mountains.ini", dir.Read("maps/mountains.ini") +
                                      "[scripts]\nintro=..\\scripts\\peaks_intro.shil\n");

  GameApp app;
  ASSERT_TRUE(StartNullGame(app, "..\\maps\\flat.ini"));
  Frames(app, 2);
  EXPECT_EQ(Count(app, "the default intro"), 1);
  EXPECT_EQ(Count(app, "the fight begins"), 1);
  EXPECT_EQ(Count(app, "the peaks' own intro"), 0);

  // "loadmap" goes to the mountains, whose scripts take over.
  app.OnChar('`', 1);
  for (char c : std::string("loadmap\r")) app.OnChar(c, 1);
  Frames(app, 3);
  EXPECT_EQ(Count(app, "the peaks' own intro"), 1);
  EXPECT_EQ(Count(app, "the default intro"), 1) << "not started again";
  EXPECT_EQ(Count(app, "the fight is over"), 1) << "the first level's fight ended";
  EXPECT_EQ(Count(app, "the fight begins"), 2) << "the default fight started anew";
}

}  // namespace
