// The level editor as the game runs it: the "edit" command opens it on the
// loaded level. The world keeps drawing while its simulation waits, the
// camera flies freely, the panels sit over the world, and the pointer shapes
// the ground and places, picks and drags objects. One key plays the level
// from the camera's ground point and, pressed again, comes back to the level
// as it was.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "editor/editor_gui.h"
#include "editor/editor_panels.h"
#include "editor/level_editor.h"
#include "entities/camera.h"
#include "math/math3d.h"

union SDL_Event;
class GraphicsDevice;
class InputDevice;
class World;

class EditorMode {
 public:
  // The key that starts play from here and comes back (F6; F5 takes screenshots).
  static constexpr int kPlayKey = 0x40;
  static constexpr const char* kPlayKeyName = "F6";

  EditorMode(World& world, GraphicsDevice& device, InputDevice& input,
             std::function<void(std::string_view)> print);
  ~EditorMode();

  // Opens the editor on the world's level, read from mapPath; false with the
  // reason said on the console.
  bool Open(const std::string& mapPath);
  // Leaves the editor (and play from here): the camera is the player's again.
  void Close();
  bool IsOpen() const { return model.IsOpen(); }
  // Open, and not playing from here.
  bool Editing() const { return IsOpen() && !playing; }
  bool Playing() const { return IsOpen() && playing; }

  // Every window event while editing: the panels' mouse, keys and text.
  void HandleEvent(const SDL_Event& event);
  // A key went down while editing and the console is closed; true when the
  // editor took it.
  bool OnKey(int scanCode);
  // The control step while editing: the panels, the camera, the pointer's
  // brush and objects. What the game must do about the panels' buttons.
  PanelRequests Frame(float dt);
  // Over the world: the brush's ring, or the selected object's and where it
  // is dragged to.
  void DrawWorldMarks();
  // The panels, over everything else.
  void DrawPanels();

  // Play from here starts and ends; again, it starts over from the same
  // place with the level as it was (after the player's death, say).
  void StartPlay(bool again = false);
  void StopPlay();

  // Called as each play from here starts (the game starts the level's fight
  // over with it).
  std::function<void()> onPlay;

  LevelEditor& Model() { return model; }
  EditorPanels& Panels() { return panels; }
  // Where the pointer meets the surface the tool works on, if it does.
  const std::optional<Vec3>& Pointed() const { return pointed; }
  // The free camera's eye and view.
  Vec3 eye;
  float yaw = 0, pitch = 0;

 private:
  void Say(std::string_view line) const { print(line); }
  // Says what came of it on the console and in the window.
  bool Save();
  void PointerFrame(float dt);
  void FlyFrame(float dt);
  void SetCamera();
  void TurnSelected(int degrees);
  bool WaterTool() const { return panels.tool == EditorTool::Water; }

  World& world;
  GraphicsDevice& device;
  InputDevice& input;
  std::function<void(std::string_view)> print;
  LevelEditor model;
  EditorGui gui;
  EditorPanels panels;
  Camera playerCamera;  // the player's, given back on leaving
  bool playing = false;
  std::optional<Vec3> pointed;
  // The left button went down over the world (not a panel) and is held.
  bool worldDrag = false;
  bool leftWasDown = false;
  float lastMouseX = 0, lastMouseY = 0;
  // The Select tool's press: where it was, whether it has become a drag, and
  // the grabbed object's offset from the pointed point.
  float pressX = 0, pressY = 0;
  bool moving = false;
  Vec3 grab;
};
