#include "support/started_game.h"

#include <string>

#include "app/game_app.h"
#include "support/map_writer.h"

void WriteFlatLevel() {
  MapSpec spec;
  spec.spacing = 4;
  WriteMap("..\\maps\\flat.ini", spec, 32, 32, [](int, int) -> uint8_t { return 40; },
           [](int, int) -> uint8_t { return 0; });
}

bool StartNullGame(GameApp& app, std::string_view levelPath) {
  app.SelectRenderer(RendererKind::Null);
  app.chosenMode.width = 640;
  app.chosenMode.height = 480;
  app.chosenMode.bitsPerPixel = 32;
  app.levelPath = std::string(levelPath);
  return app.Start(nullptr, false);
}
