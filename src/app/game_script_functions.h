// The game's own script functions: movie mode and captions, weather, the
// screen and images, music, the camera and its drifts, named entities, and
// the campaign: objectives, counts, the next level and the end screen.
// Their names and argument counts are the rows of script/game_function_list.h.
#pragma once

#include <string>
#include <vector>

#include "script/script_manager.h"

class FrameTimer;
class GraphicsDevice;
class MusicPlayer;
class UiManager;
class World;

// What the functions act on; it must outlive every script that calls them.
struct GameScriptContext {
  GraphicsDevice& device;
  World& world;
  MusicPlayer& music;
  UiManager& ui;
  const FrameTimer& timer;
  // What scripts ask of the game at the end of the frame: a level to load in
  // place of this one (empty: none), and the end screen's text once the game
  // is won (empty: none shown).
  std::string levelRequest;
  std::string endScreen;
};

// One registration per row of the list, bound to its function and to game.
std::vector<ScriptFunctionRegistration> GameScriptFunctions(GameScriptContext& game);
