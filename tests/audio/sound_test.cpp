#include "audio/sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/sound_fixtures.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A short wave file.
void WriteWave(const fs::path& path, int samples = 2205) {
  std::ofstream(path, std::ios::binary) << MakeWave(samples);
}

struct SoundTest : ::testing::Test {
  // A folder of its own: test programs of several build trees run at once.
  TempGameDir game;
  const fs::path dir = game.Root();
  void SetUp() override { fs::create_directories(dir / "art" / "Sounds"); }
};

TEST_F(SoundTest, SameFileInTwoLetterCasesSharesASlot) {
  WriteWave(dir / "art" / "Sounds" / "fire.wav");
  SoundBank bank;
  ASSERT_TRUE(bank.Init());
  int a = bank.FindOrLoad("..\\art\\sounds\\fire.wav");
  ASSERT_EQ(a, 0);
  EXPECT_EQ(bank.FindOrLoad("..\\ART\\Sounds\\FIRE.WAV"), a);
  EXPECT_EQ(bank.FindOrLoad("..\\art\\sounds\\missing.wav"), -1);
  bank.Play(a);
  for (int slot : {-1, 200, 5}) bank.Play(slot);  // nothing happens
}

TEST_F(SoundTest, InitAgainKeepsTheLoadedSounds) {
  WriteWave(dir / "art" / "Sounds" / "fire.wav");
  SoundBank bank;
  bank.Init();
  int slot = bank.Load("..\\art\\sounds\\fire.wav");
  ASSERT_EQ(slot, 0);
  bank.Init();  // restoring the window runs the start-up again
  EXPECT_EQ(bank.Find("..\\art\\sounds\\fire.wav"), slot);
  bank.ReleaseAll();
  EXPECT_EQ(bank.Find("..\\art\\sounds\\fire.wav"), -1);
}

TEST_F(SoundTest, TheTwoHundredAndFirstFileGetsNoSlot) {
  WriteWave(dir / "art" / "one.wav", 10);
  SoundBank bank;
  bank.Init();
  // Distinct names of one file: Load does not share, so every call takes a slot.
  for (int i = 0; i < SoundBank::kSlots; ++i) ASSERT_EQ(bank.Load("..\\art\\one.wav"), i);
  EXPECT_EQ(bank.Load("..\\art\\one.wav"), -1);
  bank.ReleaseAll();
  EXPECT_EQ(bank.Find("..\\art\\one.wav"), -1);
}

// A loop channel holds one sound: another slot replaces it, loudness 0 or
// an empty slot silences it, and channels that are not loops are refused.
TEST_F(SoundTest, ALoopChannelHoldsOneSoundAtItsLoudness) {
  WriteWave(dir / "art" / "Sounds" / "wind.wav");
  WriteWave(dir / "art" / "Sounds" / "rain.wav");
  SoundBank bank;
  ASSERT_TRUE(bank.Init());
  const int wind = bank.Load("..\\art\\sounds\\wind.wav");
  const int rain = bank.Load("..\\art\\sounds\\rain.wav");
  struct Case {
    const char* name;
    int loop, slot;
    float loudness;
    int heldSlot;
    float heldLoudness;
  } cases[] = {
      {"starts", 1, wind, 0.4f, wind, 0.4f},
      {"louder", 1, wind, 0.9f, wind, 0.9f},
      {"beyond full", 1, wind, 3.0f, wind, 1.0f},
      {"another sound", 1, rain, 0.5f, rain, 0.5f},
      {"silenced", 1, rain, 0.0f, -1, 0.0f},
      {"again", 1, rain, 0.2f, rain, 0.2f},
      {"an empty slot", 1, 150, 0.5f, -1, 0.0f},
      {"a slot outside the bank", 1, 400, 0.5f, -1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bank.SetLoop(c.loop, c.slot, c.loudness);
    EXPECT_EQ(bank.LoopSlot(c.loop), c.heldSlot);
    EXPECT_FLOAT_EQ(bank.LoopLoudness(c.loop), c.heldLoudness);
  }
  for (int loop : {-1, SoundBank::kLoops}) {
    bank.SetLoop(loop, wind, 1);  // nothing happens
    EXPECT_EQ(bank.LoopSlot(loop), -1);
  }
  EXPECT_EQ(bank.Sounding(), 0) << "loops are no effects";
  bank.SetLoop(0, wind, 1);
  bank.ReleaseAll();
  EXPECT_EQ(bank.LoopSlot(0), -1);
}

TEST_F(SoundTest, MusicReplacesItsStreamAndPausesSafely) {
  WriteWave(dir / "art" / "a.wav");
  WriteWave(dir / "art" / "b.wav");
  MusicPlayer music;
  music.Pause();  // before any music: nothing
  ASSERT_TRUE(music.Init());
  music.Pause();
  int before = MusicPlayer::OpenStreams();
  music.Play("..\\art\\a.wav");
  ASSERT_TRUE(music.HasStream());
  music.Play("..\\art\\b.wav");
  EXPECT_EQ(MusicPlayer::OpenStreams(), before + 1);  // the first was freed
  music.Pause();
  music.Play("..\\art\\none.mp3");
  EXPECT_FALSE(music.HasStream());
  EXPECT_EQ(MusicPlayer::OpenStreams(), before);
}

}  // namespace
