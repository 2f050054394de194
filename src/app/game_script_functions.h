// The game's own script functions: movie mode and captions, weather, the
// screen and images, music, the camera and its drifts, and named entities.
// Their names and argument counts are the rows of script/game_function_list.h.
#pragma once

#include <vector>

#include "script/script_manager.h"

class GraphicsDevice;
class MusicPlayer;
class World;

// What the functions act on; it must outlive every script that calls them.
struct GameScriptContext {
  GraphicsDevice& device;
  World& world;
  MusicPlayer& music;
};

// One registration per row of the list, bound to its function and to game.
std::vector<ScriptFunctionRegistration> GameScriptFunctions(GameScriptContext& game);
