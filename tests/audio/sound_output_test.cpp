// What the effects sound like, heard through SDL's disk audio driver, which
// writes the mixed output as raw samples to a file. The effects are flat
// levels, so that every mixed sample says which effects sounded and how loud.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "support/sound_fixtures.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 22050;
constexpr float kPi = 3.14159265f;

// The output's stereo frames.
struct Recording {
  std::vector<int16_t> left, right;

  // Frames whose left and right samples are both within 2% of `level`.
  int FramesAt(int level) const {
    int n = 0;
    for (size_t i = 0; i < left.size(); ++i)
      n += std::abs(left[i] - level) <= level / 50 && std::abs(right[i] - level) <= level / 50;
    return n;
  }
  static int Peak(const std::vector<int16_t>& side) {
    int peak = 0;
    for (int16_t s : side) peak = std::max(peak, std::abs(int(s)));
    return peak;
  }
};

struct SoundOutputTest : ::testing::Test {
  TempGameDir game;
  const fs::path output = game.Root() / "output.raw";

  // A wave of one flat level, `seconds` long, as a game path.
  std::string Level(const char* name, int16_t level, float seconds) {
    fs::create_directories(game.Root() / "art");
    std::ofstream(game.Root() / "art" / name, std::ios::binary)
        << MakeWave(std::vector<int16_t>(size_t(seconds * kRate), level));
    return std::string("..\\art\\") + name;
  }

  // Opens the disk device, lets `play` start effects, waits until they end
  // and reads back what the device wrote.
  Recording Record(const std::function<void(SoundBank&)>& play) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    {
      SoundBank bank;
      bank.Init();
      int rate = 0, channels = 0;
      Uint16 format = 0;
      EXPECT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1);
      EXPECT_EQ(rate, kRate);
      EXPECT_EQ(format, AUDIO_S16SYS);
      EXPECT_EQ(channels, 2);
      play(bank);
      // The device plays in real time; the bound only keeps a stuck device
      // from hanging the test.
      for (int i = 0; i < 2000 && bank.Sounding() > 0; ++i) SDL_Delay(5);
      EXPECT_EQ(bank.Sounding(), 0);
    }  // closing the device writes out what it mixed
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    std::ifstream in(output, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Recording r;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      int16_t frame[2];
      std::memcpy(frame, &bytes[i], 4);
      r.left.push_back(frame[0]);
      r.right.push_back(frame[1]);
    }
    return r;
  }
};

TEST_F(SoundOutputTest, OverlappingEffectsAreMixedTogether) {
  std::string low = Level("low.wav", 6000, 0.5f), high = Level("high.wav", 10000, 0.5f);
  Recording r = Record([&](SoundBank& bank) {
    int a = bank.Load(low), b = bank.Load(high);
    bank.Play(a);
    bank.Play(b);  // one channel would cut the first off here
    EXPECT_EQ(bank.PlayCount(), 2);
  });
  // Started within one mixing buffer of each other, they sound together for
  // nearly all of their half second.
  EXPECT_GT(r.FramesAt(16000), kRate / 4);
  EXPECT_LT(r.FramesAt(6000), kRate / 10);
}

TEST_F(SoundOutputTest, MoreEffectsThanChannelsTakeTheOldestChannels) {
  std::string tick = Level("tick.wav", 1000, 0.4f);
  Recording r = Record([&](SoundBank& bank) {
    int slot = bank.Load(tick);
    for (int i = 0; i < SoundBank::kChannels + 4; ++i) bank.Play(slot);
    EXPECT_EQ(bank.Sounding(), SoundBank::kChannels);
  });
  EXPECT_EQ(Recording::Peak(r.left), SoundBank::kChannels * 1000);
}

// The ambience loops have channels of their own: a full set of effects
// sounds over a loop at its loudness for as long as they last.
TEST_F(SoundOutputTest, LoopsSoundBesideAFullSetOfEffects) {
  std::string tick = Level("tick.wav", 1000, 0.4f), wind = Level("wind.wav", 2000, 0.3f);
  Recording r = Record([&](SoundBank& bank) {
    int effect = bank.Load(tick), loop = bank.Load(wind);
    bank.SetLoop(0, loop, 0.5f);
    for (int i = 0; i < SoundBank::kChannels + 4; ++i) bank.Play(effect);
    EXPECT_EQ(bank.Sounding(), SoundBank::kChannels);
    EXPECT_EQ(bank.LoopSlot(0), loop);
  });
  EXPECT_NEAR(Recording::Peak(r.left), SoundBank::kChannels * 1000 + 1000, 100);
  EXPECT_GT(r.FramesAt(SoundBank::kChannels * 1000 + 1000), kRate / 4);
}

// A placed effect's own loudness scales what the distance leaves of it.
TEST_F(SoundOutputTest, APlacedEffectCanBeQuieter) {
  std::string step = Level("step.wav", 8000, 0.2f);
  auto peakAt = [&](Vec3 position, float loudness) {
    return Recording::Peak(Record([&](SoundBank& bank) {
      bank.PlayAt(bank.Load(step), position, loudness);
    }).left);
  };
  EXPECT_NEAR(peakAt({0, 0, 20}, 0.5f), 4000, 200);
  EXPECT_NEAR(peakAt({0, 0, 160}, 0.5f), 8000 * 40 / 160 / 2, 250);
}

TEST_F(SoundOutputTest, PlacedEffectsFadeWithDistance) {
  std::string shot = Level("shot.wav", 8000, 0.2f);
  auto peakAt = [&](Vec3 position) {
    Recording r = Record([&](SoundBank& bank) {
      bank.SetListener({100, 5, 100}, 0);
      bank.PlayAt(bank.Load(shot), position);
    });
    return Recording::Peak(r.left);
  };
  int own = Recording::Peak(Record([&](SoundBank& bank) { bank.Play(bank.Load(shot)); }).left);
  int near = peakAt({100, 5, 120});  // within full loudness
  int far = peakAt({100, 5, 400});
  int farther = peakAt({100, 5, 1000});
  int beyond = peakAt({100, 5, 100 + SoundBank::kHearingDistance + 10});
  EXPECT_NEAR(own, 8000, 40);
  EXPECT_NEAR(near, 8000, 200);
  // 40 / 300 of full loudness, within the coarse steps of the mixer's effect.
  EXPECT_NEAR(far, 8000 * 40 / 300, 250);
  EXPECT_GT(farther, 0);
  EXPECT_LT(farther, far);
  EXPECT_EQ(beyond, 0);
}

TEST_F(SoundOutputTest, PlacedEffectsPanByDirectionFromTheListener) {
  std::string shot = Level("shot.wav", 8000, 0.2f);
  enum Side { kLeft, kCentre, kRight };
  struct Case {
    const char* name;
    float yaw;
    Vec3 position;
    Side side;
  } cases[] = {
      {"ahead", 0, {0, 0, 60}, kCentre},
      {"right of a listener facing +z", 0, {60, 0, 0}, kRight},
      {"left of a listener facing +z", 0, {-60, 0, 0}, kLeft},
      {"+z is left of a listener facing +x", kPi / 2, {0, 0, 60}, kLeft},
      {"+z is right of a listener facing -x", -kPi / 2, {0, 0, 60}, kRight},
      {"behind and to the right", 0, {40, 0, -40}, kRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recording r = Record([&](SoundBank& bank) {
      bank.SetListener({0, 0, 0}, c.yaw);
      bank.PlayAt(bank.Load(shot), c.position);
    });
    int left = Recording::Peak(r.left), right = Recording::Peak(r.right);
    ASSERT_GT(left + right, 0);
    switch (c.side) {
      case kCentre:
        EXPECT_NEAR(left, right, 100);
        break;
      case kLeft:
        EXPECT_LT(right, 0.6 * left);
        break;
      case kRight:
        EXPECT_LT(left, 0.6 * right);
        break;
    }
  }
}

}  // namespace
