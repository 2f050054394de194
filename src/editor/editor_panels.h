// The editor's window, drawn with Dear ImGui each frame: the keys, the tool
// and its brush, the object types and the level's objects, the selected
// object, the level's settings, the history, and the file and play buttons.
// What the panels change in the level happens at once through the
// LevelEditor; what needs the game (play, leave, another level) is asked for.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "editor/level_editor.h"

enum class EditorTool { Ground, Water, Place, Select };

// What the panels show and keep from one frame to the next.
struct EditorPanels {
  EditorTool tool = EditorTool::Ground;
  Brush brush;
  std::vector<ObjectTypeGroup> types;  // read when the editor opens
  std::vector<std::string> weathers;
  std::string placeType;  // the type the Place tool puts down
  int selected = -1;      // the selected object's id
  std::string message;    // what the last action came to
  // Text boxes: what is being typed, until Return gives it to the level.
  std::array<char, 64> filter{};  // the object types whose path holds it
  std::array<char, 64> name{};
  int nameOf = -1;  // the object whose name the box holds
  std::array<std::array<char, 256>, 9> settings{};
  int typingSetting = -1;
  NewLevelSpec newLevel;
  std::array<char, 256> newLevelPath{};
  // What waits for the level maker to save or drop the unsaved changes.
  enum class Asking { Nothing, Leave, NewLevel, Quit };
  Asking asking = Asking::Nothing;

  // Reads the object types and weathers for a newly opened level.
  void Reset();
};

// What the game is asked to do after this frame's panels.
// A leave or a new level that goes with save is done only once it saved.
struct PanelRequests {
  bool save = false;
  bool bake = false;
  bool play = false;
  bool leave = false;
  bool newLevel = false;  // panels.newLevel says which
  bool quit = false;      // the window was closed
  bool discard = false;   // leaving without saving: the level as it was saved comes back
};

// Lays out the editor's window for this frame. playKey names the key that
// starts play ("F6").
PanelRequests DrawEditorPanels(LevelEditor& editor, EditorPanels& panels, std::string_view playKey);

// The tool's name as the panels show it.
const char* ToolName(EditorTool tool);
