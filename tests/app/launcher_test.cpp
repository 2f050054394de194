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
