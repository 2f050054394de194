/*
 * Checks what the launcher shows and decides before a game starts. Frame times become flight
 * figures, which go through a line of text and back, and the average rate alone picks a profile.
 * The model takes vertical sync from system.ini when constructed, and Start() passes on its
 * current value.
 */
#include "app/launcher.h"

#include <gtest/gtest.h>

#include "app/game_settings.h"
#include "support/temp_dir.h"

namespace {

TEST(Launcher, ModeTextsShowTheRefreshRateOnlyWhenKnown) {
  struct Case {
    DisplayMode mode;
    const char* text;
  } cases[] = {
      {{1152, 864, 32, 60, 1, 1}, "1152x864 (32 BPP) @ 60Hz"},
      {{1920, 1080, 32, 144, 0, 0}, "1920x1080 (32 BPP) @ 144Hz"},
      {{800, 600, 16, 0, 1, 0}, "800x600 (16 BPP)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ModeText(c.mode), c.text);
}

TEST(Launcher, TestFlightFiguresAndTheProfileTheyRecommend) {
  // 99 frames of 10 ms and one of 100 ms: 1.09 s.
  std::vector<double> frames(99, 0.01);
  // The slowest frame alone sets the low figure, 1 / 0.1 = 10, while the average is 100 / 1.09 =
  // 91.74.
  frames.push_back(0.1);
  const FlightFigures f = MeasureFlight(frames);
  EXPECT_EQ(f.frames, 100);
  EXPECT_NEAR(f.averageFps, 100 / 1.09, 1e-6);
  EXPECT_NEAR(f.lowFps, 10, 1e-6);
  FlightFigures back;
  ASSERT_TRUE(FindFlightLine("log\n" + FlightLine(f) + "\n", back));
  EXPECT_EQ(back.frames, 100);
  EXPECT_NEAR(back.averageFps, 91.7, 0.05);
  EXPECT_FALSE(FindFlightLine("frames 3 game-time 1\n", back));
  EXPECT_EQ(MeasureFlight({}).frames, 0);

  // Measured at 1024 x 768: the first profile whose pixels still give 60.
  struct Case {
    double averageFps;
    // At 76 frames a second, 76 x 786432 / 60 leaves about 996000 pixels a frame; at 75 it leaves
    // 983040, too few for profile 0.
    int profile;
  } cases[] = {{200, 0}, {76, 0}, {75, 1}, {60, 1}, {59, 2}, {27, 3}, {5, 3}};
  for (const Case& c : cases) {
    FlightFigures measured;
    measured.averageFps = c.averageFps;
    EXPECT_EQ(RecommendedProfile(measured), c.profile) << c.averageFps;
  }
}

TEST(Launcher, VerticalSyncStartsFromTheSystemSettings) {
  struct Case {
    const char* ini;  // nullptr: no system.ini at all
    bool vsync;
  } cases[] = {
      {nullptr, true},
      {"[map]\nviewdistance=3000\n", true},
      {"[video]\nvsync=1\n", true},
      {"[Video]\nVSync = 0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "no file");
    // A new directory for each case, made before the model, which reads the file in its
    // constructor.
    TempGameDir dir;
    if (c.ini) dir.Write("system/system.ini", c.ini);
    GraphicsDevice device;
    LauncherModel model(device);
    EXPECT_EQ(model.vsync, c.vsync);
    EXPECT_EQ(model.Start().vsync, c.vsync);
    model.vsync = !c.vsync;  // the check box decides, and nothing is written
    EXPECT_EQ(model.Start().vsync, !c.vsync);
    EXPECT_EQ(ReadGameSettings().Get(Setting::Vsync) != 0, c.vsync);
  }
}

}  // namespace
