#include "platform/sound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A short mono 16-bit PCM wave file.
void WriteWave(const fs::path& path, int samples = 2205) {
  auto u32 = [](std::ofstream& f, uint32_t v) { f.write(reinterpret_cast<char*>(&v), 4); };
  auto u16 = [](std::ofstream& f, uint16_t v) { f.write(reinterpret_cast<char*>(&v), 2); };
  std::ofstream f(path, std::ios::binary);
  uint32_t dataBytes = samples * 2;
  f.write("RIFF", 4);
  u32(f, 36 + dataBytes);
  f.write("WAVEfmt ", 8);
  u32(f, 16);
  u16(f, 1);
  u16(f, 1);
  u32(f, 22050);
  u32(f, 44100);
  u16(f, 2);
  u16(f, 16);
  f.write("data", 4);
  u32(f, dataBytes);
  for (int i = 0; i < samples; ++i) u16(f, static_cast<uint16_t>((i % 50) * 500));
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
