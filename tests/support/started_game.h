// A game started as the program starts it, on the Null renderer at 640 x 480,
// for tests of what the application does with keys, lines and scripts. Run it
// inside a TempGameDir.
#pragma once

#include <string_view>

#include "app/launcher.h"

class GameApp;

// A dry, level 32 x 32 fixture map 4 units apart at "..\maps\flat.ini".
void WriteFlatLevel();

// The launcher's choice of windowed play at 640 x 480 on the level.
LauncherChoice WindowedChoice(std::string_view levelPath);

// Starts the game on the level; false when the start-up failed.
bool StartNullGame(GameApp& app, std::string_view levelPath);
