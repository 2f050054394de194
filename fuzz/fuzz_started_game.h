// A game started as the program starts it, on the Null renderer at 640 x 480,
// in the scratch game directory on a flat 32 x 32 level (also the map that
// "loadmap" loads), for targets that drive the game itself. Each input gets a
// new game, so that a finding replays on its own.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/game_app.h"
#include "files/image_write.h"
#include "fuzz_game_dir.h"

inline void WriteFlatLevels() {
  Image height;
  height.width = height.height = 32;
  height.pixels.assign(size_t(32) * 32 * 4, 40);
  Image water = height;
  water.pixels.assign(water.pixels.size(), 0);
  if (!WriteImage("../maps/height.bmp", height) || !WriteImage("../maps/water.bmp", water))
    std::abort();
  const char* ini =
      "[map]\nspacing=4\nquad_depth=2\nnotsolid=0\nblend=0\n"
      "heightmap=..\\maps\\height.bmp\nwater_heightmap=..\\maps\\water.bmp\n";
  WriteGameFile("../maps/flat.ini", ini);
  WriteGameFile("../maps/mountains.ini", ini);
}

// False when the start-up failed.
inline bool StartFuzzGame(GameApp& app) {
  static const bool prepared = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The game echoes its console to standard output: thousands of lines a
    // second here. libFuzzer and the sanitizers report on standard error.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    // Held open for the whole run: opening and closing the audio device with
    // each game costs a tenth of a second.
    static MusicPlayer keepsAudioOpen;
    keepsAudioOpen.Init();
    EnterScratchGameDir();
    WriteFlatLevels();
    return true;
  }();
  (void)prepared;
  LauncherChoice choice;
  choice.mode.width = 640;
  choice.mode.height = 480;
  choice.mode.bitsPerPixel = 32;
  choice.windowed = true;
  choice.levelPath = "..\\maps\\flat.ini";
  app.SelectRenderer(RendererKind::Null);
  if (!app.Start(nullptr, choice)) return false;
  app.SetFixedStep(0.02f);
  return true;
}

// One pass of the frame loop, as it runs while the game has the focus.
inline void StepFrame(GameApp& app) {
  app.PollNetwork();
  app.AdvanceClock();
  app.ApplyControls();
  app.StepWorld();
  app.Render();
}
