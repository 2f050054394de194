// What a started game is heard doing around the player (Null back end, a
// flat fixture level, the silent device): the menu's sweeps as it opens and
// closes, and the wind blowing on its own channel from the first frames of play.
#include <gtest/gtest.h>

#include <string>

#include "app/game_app.h"
#include "audio/sound.h"
#include "entities/game_sounds.h"
#include "input/key_codes.h"
#include "support/sound_fixtures.h"
#include "support/started_game.h"
#include "support/temp_dir.h"
#include "world/ambience.h"

namespace {

// The game path's file under the test's game directory.
std::string UnderGame(std::string file) {
  file = file.substr(3);  // without "..\"
  for (char& c : file)
    if (c == '\\') c = '/';
  return file;
}

TEST(GameSounds, TheMenuSweepsOpenAndShutAndTheWindBlowsInPlay) {
  TempGameDir dir;
  for (const GameSoundFile& row : kGameSoundFiles)
    for (int v = 0; v < row.variants; ++v)
      dir.Write(UnderGame(GameSoundVariantFile(row, v)), MakeWave(200));
  dir.Write(UnderGame(Ambience::kWindFile), MakeWave(2205));
  WriteFlatLevel();
  GameApp app;
  ASSERT_TRUE(StartNullGame(app, "..\\maps\\flat.ini"));
  app.SetFixedStep(0.05f);
  const SoundBank& bank = app.Sound();
  auto file = [](GameSound s) { return GameSoundVariantFile(kGameSoundFiles[size_t(s)], 0); };

  ASSERT_EQ(app.Ui().GetMode(), UiManager::kModeMenu) << "the game starts at its menu";
  const struct {
    UiManager::Mode mode;
    GameSound heard;
  } presses[] = {
      {UiManager::kModeHidden, GameSound::kMenuClose},
      {UiManager::kModeMenu, GameSound::kMenuOpen},
      {UiManager::kModeHidden, GameSound::kMenuClose},
  };
  for (const auto& press : presses) {
    app.OnKeyDown(vk::kEscape, scan::kEscape);
    EXPECT_EQ(app.Ui().GetMode(), press.mode);
    EXPECT_EQ(bank.LastPlayed(), bank.Find(file(press.heard)));
  }

  for (int i = 0; i < 20; ++i) {
    app.AdvanceClock();
    app.StepWorld();
  }
  EXPECT_EQ(bank.LoopSlot(Ambience::kWind), bank.Find(Ambience::kWindFile));
  EXPECT_GT(bank.LoopLoudness(Ambience::kWind), 0.5f * Ambience::kCalmWind);
  EXPECT_EQ(bank.LoopSlot(Ambience::kRiver), -1) << "a dry level has no river";
}

}  // namespace
