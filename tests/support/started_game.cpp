/*
 * Writes a flat map and starts the application on a level without a window, using a launcher
 * choice filled in by code.
 */
#include "support/started_game.h"

#include <string>

#include "app/game_app.h"
#include "support/map_writer.h"

void WriteFlatLevel() {
  MapSpec spec;
  spec.spacing = 4;
  // Constant callbacks make all points alike, whatever their coordinates.
  WriteMap("..\\maps\\flat.ini", spec, 32, 32, [](int, int) -> uint8_t { return 40; },
           [](int, int) -> uint8_t { return 0; });
}

LauncherChoice WindowedChoice(std::string_view levelPath) {
  LauncherChoice choice;
  choice.mode.width = 640;
  choice.mode.height = 480;
  choice.mode.bitsPerPixel = 32;
  choice.windowed = true;
  choice.levelPath = std::string(levelPath);
  return choice;
}

bool StartNullGame(GameApp& app, std::string_view levelPath) {
  // The renderer is chosen before Start.
  app.SelectRenderer(RendererKind::Null);
  return app.Start(nullptr, WindowedChoice(levelPath));
}
