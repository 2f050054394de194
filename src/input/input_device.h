// Keyboard, mouse and gamepad state for the player controls. Keys are PC scan
// codes (the numbers DirectInput uses); mouse look takes the raw motion where
// the platform gives it, else measures how far the cursor moved from the
// window centre and puts it back there every frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "input/game_pad.h"

union SDL_Event;
struct SDL_Window;

// PC scan codes of the keys the game reads.
namespace scan {
inline constexpr int kEscape = 0x01;
inline constexpr int k1 = 0x02, k2 = 0x03, k3 = 0x04, k4 = 0x05, k5 = 0x06, k6 = 0x07;
inline constexpr int kW = 0x11, kE = 0x12, kR = 0x13, kA = 0x1E, kS = 0x1F, kD = 0x20, kF = 0x21, kC = 0x2E;
inline constexpr int kLeftShift = 0x2A, kRightShift = 0x36, kGrave = 0x29;
inline constexpr int kSpace = 0x39;
inline constexpr int kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF5 = 0x3F;
inline constexpr int kUp = 0xC8, kPageUp = 0xC9, kLeft = 0xCB, kRight = 0xCD;
inline constexpr int kDown = 0xD0, kPageDown = 0xD1, kInsert = 0xD2, kDelete = 0xD3;
}  // namespace scan

// Where the input comes from: the SDL window in the game, a fake in tests.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // Window size in pixels.
  virtual std::pair<int, int> WindowSize() const = 0;
  // Moves the cursor to (x, y) in window coordinates.
  virtual void WarpCursor(int x, int y) = 0;
  // Hides the cursor and reports raw motion; false where there is none.
  virtual bool SetRelativeMotion(bool) { return false; }
};

class InputDevice {
 public:
  InputDevice();
  ~InputDevice();

  // Binds to a window (the SDL window of the game); true once bound.
  bool Init(SDL_Window* window);
  // Binds to any source (tests).
  bool Init(std::unique_ptr<InputSource> source);
  // Binds to no window (the Null renderer): a screen of this size on which
  // only events, real or replayed, move the cursor.
  bool InitHeadless(int width, int height);
  void Shutdown();
  bool IsInitialised() const { return source != nullptr; }

  // Feeds one window event (real or replayed) into the pending state.
  void HandleEvent(const SDL_Event& event);
  // Key and button changes and cursor moves are recorded as they arrive;
  // Poll makes them the state the frame reads.
  void KeyChanged(int scanCode, bool down);
  void ButtonChanged(int index, bool down);
  void CursorMoved(int x, int y);
  // Takes the state for this frame.
  void Poll();
  // The mouse buttons down now read as up until they are released: the click
  // that closed a menu does not go on into the game. (The keys that close one,
  // Escape and the backquote, do nothing in play; walking keys held through
  // the menu keep walking.)
  void HoldBackButtons();

  bool IsKeyDown(int scanCode) const;
  // 0 left, 1 right, 2 middle, 3 the first side button.
  bool IsButtonDown(int index) const;
  // The index of an SDL mouse button, -1 for the others.
  static int ButtonOf(int sdlButton);
  // The cursor's offset from the window centre measured by the previous
  // call ((0, 0) the first time); then measures anew and re-centres the cursor.
  std::pair<int, int> GetMouseDelta();
  // In play the mouse turns by its raw motion where the platform has it; in
  // menus the cursor is free.
  void SetRelativeMotion(bool on);
  // Keys count by the letter they type rather than where they sit.
  void SetKeyNames(bool on) { keyNames = on; }
  // The scan code an SDL key event means, by position or by name.
  int ScanCodeOfEvent(int sdlScancode, int sdlKeycode) const;

  GamePad& Pad() { return pad; }
  const GamePad& Pad() const { return pad; }

  // The scan code of an SDL scancode, 0 when the game has none for it.
  static int ScanCodeOf(int sdlScancode);
  // The reverse; 0 when SDL has none.
  static int SdlScancodeOf(int scanCode);

 private:
  std::unique_ptr<InputSource> source;
  std::array<uint8_t, 256> keyboard{};
  std::array<uint8_t, 4> buttons{};
  std::array<uint8_t, 256> pendingKeyboard{};
  std::array<uint8_t, 4> pendingButtons{};
  std::array<bool, 4> heldButtons{};
  int cursorX = 0, cursorY = 0;
  float lastOffsetX = 0, lastOffsetY = 0;
  bool relative = false;
  int motionX = 0, motionY = 0;  // raw motion since the last measure
  bool keyNames = false;
  GamePad pad;
};
