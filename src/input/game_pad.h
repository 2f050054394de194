// Every game controller SDL knows, read as one pad: plugged in and out while
// the game runs, buttons and axes by SDL's names for them (A is the lower face
// button on any controller). Replayed events feed it as the real ones do.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

union SDL_Event;
struct _SDL_GameController;

class GamePad {
 public:
  // As SDL numbers them.
  static constexpr int kButtons = 21, kAxes = 6;
  // Stick readings below this share of the full deflection read as 0.
  static constexpr float kDeadZone = 0.1f;

  GamePad();
  ~GamePad();
  GamePad(const GamePad&) = delete;
  GamePad& operator=(const GamePad&) = delete;

  // Opens the controllers present now; later ones arrive as events.
  void Open();
  void Close();
  void HandleEvent(const SDL_Event& event);
  void ButtonChanged(int button, bool down);
  void AxisMoved(int axis, int value);
  // Takes the state for this frame.
  void Poll();

  bool IsDown(int button) const;
  // -1 to 1 (triggers 0 to 1); 0 inside the dead zone.
  float Axis(int axis) const;
  // A short buzz on every controller that can.
  void Rumble();
  int Connected() const { return static_cast<int>(controllers.size()); }

 private:
  void Add(int deviceIndex);
  void Remove(int instanceId);

  bool opened = false;
  std::vector<_SDL_GameController*> controllers;
  std::array<bool, kButtons> buttons{}, pendingButtons{};
  std::array<int16_t, kAxes> axes{}, pendingAxes{};
};
