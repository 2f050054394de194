// The world's ambience on the silent device: the wind by the weather's wind,
// the weather's own loop fading in and out with it, and the river by the
// listener's distance to flowing water, not to a still lake.
#include "world/ambience.h"

#include <gtest/gtest.h>

#include <string>

#include "audio/sound.h"
#include "support/sound_fixtures.h"
#include "world/terrain.h"
#include "world/weather.h"
#include "world_fixture.h"

namespace {

constexpr int kSize = 32;  // samples 8 units apart: 256 units across

// High dry ground with a channel down the middle (x 112 to 136), which holds
// a river falling towards -z or, flat, a lake.
uint8_t Banks(int col, int) { return col >= 14 && col <= 17 ? 10 : 60; }
uint8_t River(int col, int row) { return col >= 14 && col <= 17 ? uint8_t(20 + row) : 0; }
uint8_t Lake(int, int) { return 30; }  // under the banks' tops

struct AmbienceTest : WorldTest {
  AmbienceTest() {
    dir.Write("art/sounds/wind.wav", MakeWave(2205));
    dir.Write("art/sounds/river.wav", MakeWave(2205));
    dir.Write("art/sounds/rain.wav", MakeWave(2205));
    dir.Write("art/still.ini", "[graphics]\nweather_wind_x=0\n");
    dir.Write("art/windy.ini", "[graphics]\nweather_wind_x=1.2\nweather_wind_z=1.6\n");
    dir.Write("art/gale.ini", "[graphics]\nweather_wind_x=30\n");
    dir.Write("art/rain.ini", "[graphics]\nweather_sound=..\\art\\sounds\\rain.wav\n");
    dir.Write("art/silent_rain.ini", "[graphics]\nweather_sound=..\\art\\sounds\\missing.wav\n");
    bank.Init();
    ambience.Bind(&bank);
  }

  void LoadGround(uint8_t (*water)(int, int)) {
    MapSpec spec;
    spec.spacing = 8;
    WriteMap("..\\maps\\test.ini", spec, kSize, kSize, Banks, water);
    std::string error;
    ASSERT_TRUE(terrain.Load(nullptr, "..\\maps\\test.ini", error)) << error;
  }

  // Enough frames for every loop to reach its aim.
  void Settle(Vec3 listener) {
    for (int i = 0; i < 100; ++i) ambience.Update(0.05f, listener, weather, terrain);
  }

  SoundBank bank;
  Ambience ambience;
  Terrain terrain;
  Weather weather;
};

TEST_F(AmbienceTest, TheWindBlowsAlwaysLouderWithTheWeathersWind) {
  LoadGround(River);
  const struct {
    const char* weather;
    float loudness;
  } cases[] = {
      {"..\\art\\still.ini", Ambience::kCalmWind},
      {"..\\art\\windy.ini", Ambience::kCalmWind + 2 * Ambience::kWindPerSpeed},
      {"..\\art\\gale.ini", Ambience::kMostWind},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weather);
    weather.Load(nullptr, c.weather, &world);
    Settle({10, 0, 10});
    EXPECT_EQ(bank.LoopSlot(Ambience::kWind), bank.Find(Ambience::kWindFile));
    EXPECT_NEAR(bank.LoopLoudness(Ambience::kWind), c.loudness, 0.003f);
  }
}

TEST_F(AmbienceTest, TheRiverIsHeardByTheDistanceToRunningWaterNotToALake) {
  const struct {
    const char* name;
    uint8_t (*water)(int, int);
    float x;  // the listener's, halfway along the channel
    float loudness;
  } cases[] = {
      {"over the river", River, 124, Ambience::kRiverLoudness},
      {"on its bank", River, 100, Ambience::kRiverLoudness},
      {"a field away", River, 250, -1},  // between silence and full
      {"out of hearing", River, 124 + 2 * Ambience::kRiverFar, 0},
      {"by a still lake", Lake, 124, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadGround(c.water);
    weather.Load(nullptr, "..\\art\\still.ini", &world);
    Settle({c.x, 150, 128});
    const float heard = bank.LoopLoudness(Ambience::kRiver);
    if (c.loudness >= 0) {
      EXPECT_NEAR(heard, c.loudness, 0.003f);
    } else {
      EXPECT_GT(heard, 0.1f);
      EXPECT_LT(heard, Ambience::kRiverLoudness - 0.1f);
    }
    EXPECT_EQ(bank.LoopSlot(Ambience::kRiver), heard > 0 ? bank.Find(Ambience::kRiverFile) : -1);
  }
}

TEST_F(AmbienceTest, TheRainComesAndGoesWithItsWeather) {
  LoadGround(River);
  const Vec3 ear{10, 0, 10};
  weather.Load(nullptr, "..\\art\\still.ini", &world);
  Settle(ear);
  EXPECT_EQ(bank.LoopSlot(Ambience::kWeather), -1) << "dry weather has no loop";

  weather.BeginTransition(nullptr, "..\\art\\rain.ini");
  weather.Update(1.0f);  // a fifth of the fade: the dry weather's share is larger
  Settle(ear);
  EXPECT_EQ(bank.LoopSlot(Ambience::kWeather), -1);
  weather.Update(2.0f);  // three fifths: the rain's
  Settle(ear);
  EXPECT_EQ(bank.LoopSlot(Ambience::kWeather), bank.Find("..\\art\\sounds\\rain.wav"));
  EXPECT_NEAR(bank.LoopLoudness(Ambience::kWeather), 0.6f, 0.003f);
  weather.Update(2.5f);  // the fade is over
  Settle(ear);
  EXPECT_NEAR(bank.LoopLoudness(Ambience::kWeather), 1.0f, 0.003f);

  // Easing: the first frames after the rain stops are still wet.
  weather.BeginTransition(nullptr, "..\\art\\still.ini");
  weather.Update(0.5f);
  ambience.Update(0.05f, ear, weather, terrain);
  EXPECT_GT(bank.LoopLoudness(Ambience::kWeather), 0.85f);
  weather.Update(5.0f);
  Settle(ear);
  EXPECT_EQ(bank.LoopSlot(Ambience::kWeather), -1);

  // A weather whose loop does not load is dry; stopping silences everything.
  weather.Load(nullptr, "..\\art\\silent_rain.ini", &world);
  Settle(ear);
  EXPECT_EQ(bank.LoopSlot(Ambience::kWeather), -1);
  ambience.Stop();
  for (int loop = 0; loop < SoundBank::kLoops; ++loop) EXPECT_EQ(bank.LoopSlot(loop), -1) << loop;
}

}  // namespace
