/*
 * Turns SDL events into the keyboard, mouse and gamepad state that a frame reads. HandleEvent
 * translates key and mouse events into the game's codes and records them in pending arrays; Poll
 * copies those into the arrays behind IsKeyDown and IsButtonDown, so a key cannot change halfway
 * through a frame. One of the Init calls must bind an InputSource before Poll does anything. Mouse
 * movement bypasses Poll: events gather it and GetMouseDelta hands it out and starts afresh, so a
 * second call in the same frame gets a different answer.
 */
#include "input/input_device.h"

#include <SDL.h>

namespace {

class SdlInputSource : public InputSource {
 public:
  explicit SdlInputSource(SDL_Window* window) : window(window) {}
  std::pair<int, int> WindowSize() const override {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return {w, h};
  }
  void WarpCursor(int x, int y) override {
    // Without this test the cursor would be pulled back while the player works in another window.
    if (SDL_GetKeyboardFocus() == window) SDL_WarpMouseInWindow(window, x, y);
  }
  bool SetRelativeMotion(bool on) override {
    // The result is the mode now in force, not success: switching off gives false even when SDL
    // accepts it.
    return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0 && on;
  }

 private:
  SDL_Window* window;
};

// Keeps the base class's SetRelativeMotion, which answers false, so mouse look here goes by the
// cursor's offset from the centre.
class HeadlessInputSource : public InputSource {
 public:
  HeadlessInputSource(int width, int height) : width(width), height(height) {}
  std::pair<int, int> WindowSize() const override { return {width, height}; }
  void WarpCursor(int, int) override {}

 private:
  int width, height;
};

constexpr uint8_t kDown = 0x80;

}  // namespace

InputDevice::InputDevice() = default;
InputDevice::~InputDevice() = default;

bool InputDevice::Init(SDL_Window* window) {
  if (source) return true;
  if (!window) return false;
  // Controllers are opened on this route alone; with another source the pad still takes button and
  // axis events but opens no hardware.
  pad.Open();
  return Init(std::make_unique<SdlInputSource>(window));
}

bool InputDevice::Init(std::unique_ptr<InputSource> newSource) {
  // A second binding keeps the first source and still reports true; the new one is destroyed with
  // the parameter.
  if (source) return true;
  if (!newSource) return false;
  source = std::move(newSource);
  return true;
}

bool InputDevice::InitHeadless(int width, int height) {
  if (source) return true;
  return Init(std::make_unique<HeadlessInputSource>(width, height));
}

void InputDevice::Shutdown() {
  // Raw motion has to be switched off while the source still exists.
  if (source && relative) source->SetRelativeMotion(false);
  relative = false;
  source.reset();
  pad.Close();
}

void InputDevice::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Code 0 means the game has no such key, and the event is dropped.
      if (int code = ScanCodeOfEvent(event.key.keysym.scancode, event.key.keysym.sym))
        KeyChanged(code, event.type == SDL_KEYDOWN);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      ButtonChanged(ButtonOf(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_MOUSEMOTION:
      CursorMoved(event.motion.x, event.motion.y);
      // Several motion events may arrive between two measurements, so raw motion is summed,
      // whereas the cursor position is simply replaced.
      motionX += event.motion.xrel;
      motionY += event.motion.yrel;
      break;
    case SDL_WINDOWEVENT:
      // Keys released while the window had no focus never arrive: forget them.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Clearing the pending side is enough: the next Poll shows the keys and mouse buttons as
        // released.
        pendingKeyboard.fill(0);
        pendingButtons.fill(0);
      }
      break;
    default:
      pad.HandleEvent(event);
      break;
  }
}

void InputDevice::KeyChanged(int scanCode, bool down) {
  if (scanCode > 0 && scanCode < 256) pendingKeyboard[scanCode] = down ? kDown : 0;
}

void InputDevice::ButtonChanged(int index, bool down) {
  if (index >= 0 && index < 4) pendingButtons[index] = down ? kDown : 0;
}

int InputDevice::ButtonOf(int sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
  }
}

void InputDevice::CursorMoved(int x, int y) {
  cursorX = x;
  cursorY = y;
}

void InputDevice::Poll() {
  if (!source) return;
  // The copy overwrites the zeros written by HoldBackButtons, so the loop below must apply them
  // again. A button held through a menu stays 0x80 in the pending array and reads as 0 here until
  // its release arrives; the press after that gets through.
  keyboard = pendingKeyboard;
  buttons = pendingButtons;
  pad.Poll();
  // A release ends the holding back.
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (!(buttons[i] & kDown))
      heldButtons[i] = false;
    else if (heldButtons[i])
      buttons[i] = 0;
  }
}

void InputDevice::HoldBackButtons() {
  for (size_t i = 0; i < buttons.size(); ++i) {
    // The old flag is kept because a second call before the next Poll finds the button already
    // zeroed.
    heldButtons[i] = heldButtons[i] || (buttons[i] & kDown);
    buttons[i] = 0;
  }
}

bool InputDevice::IsKeyDown(int scanCode) const {
  return scanCode >= 0 && scanCode < 256 && (keyboard[scanCode] & kDown);
}

bool InputDevice::IsButtonDown(int index) const {
  return index >= 0 && index < 4 && (buttons[index] & kDown);
}

std::pair<int, int> InputDevice::GetMouseDelta() {
  if (relative) {
    const std::pair<int, int> moved{motionX, motionY};
    motionX = motionY = 0;
    return moved;
  }
  // The previous offset is saved before the new measurement, so the answer lags one call. In a
  // 640x480 window with the cursor at (330, 236), this call stores (10, -4) and the next one
  // returns it.
  std::pair<int, int> result{static_cast<int>(lastOffsetX), static_cast<int>(lastOffsetY)};
  if (source) {
    auto [w, h] = source->WindowSize();
    int cx = w / 2, cy = h / 2;
    lastOffsetX = static_cast<float>(cursorX - cx);
    lastOffsetY = static_cast<float>(cursorY - cy);
    source->WarpCursor(cx, cy);
    // The cursor counts as centred at once, without waiting for a motion event; otherwise the same
    // offset could be measured twice, and a headless source moves nothing.
    cursorX = cx;
    cursorY = cy;
  }
  return result;
}

void InputDevice::SetRelativeMotion(bool on) {
  if (!source || on == relative) return;
  // Where the source has no raw motion this stays false, and GetMouseDelta goes on measuring from
  // the centre.
  relative = source->SetRelativeMotion(on);
  // Movement gathered under the other mode is dropped, so the view does not jump at the switch.
  motionX = motionY = 0;
  lastOffsetX = lastOffsetY = 0;
}

// On a French keyboard the key in the US Q position types 'a': by name it gives scan::kA, by
// position the code of Q.
int InputDevice::ScanCodeOfEvent(int sdlScancode, int sdlKeycode) const {
  if (!keyNames) return ScanCodeOf(sdlScancode);
  // The place the typed key has on a US keyboard; keys that type nothing keep
  // their own place.
  int place = SDL_SCANCODE_UNKNOWN;
  // SDL sets this bit in the keycode of a key that types no character; the remaining bits are its
  // SDL scancode.
  if (sdlKeycode & SDLK_SCANCODE_MASK)
    place = sdlKeycode & ~SDLK_SCANCODE_MASK;
  else if (sdlKeycode >= 'a' && sdlKeycode <= 'z')
    place = SDL_SCANCODE_A + (sdlKeycode - 'a');
  else if (sdlKeycode >= '1' && sdlKeycode <= '9')
    place = SDL_SCANCODE_1 + (sdlKeycode - '1');
  else if (sdlKeycode == '0')
    place = SDL_SCANCODE_0;
  else
    switch (sdlKeycode) {
      case '`': place = SDL_SCANCODE_GRAVE; break;
      case '-': place = SDL_SCANCODE_MINUS; break;
      case '=': place = SDL_SCANCODE_EQUALS; break;
      case '[': place = SDL_SCANCODE_LEFTBRACKET; break;
      case ']': place = SDL_SCANCODE_RIGHTBRACKET; break;
      case '\\': place = SDL_SCANCODE_BACKSLASH; break;
      case ';': place = SDL_SCANCODE_SEMICOLON; break;
      case '\'': place = SDL_SCANCODE_APOSTROPHE; break;
      case ',': place = SDL_SCANCODE_COMMA; break;
      case '.': place = SDL_SCANCODE_PERIOD; break;
      case '/': place = SDL_SCANCODE_SLASH; break;
      // Space, Return and Tab have plain character codes without the mask bit, so they end up
      // here, as do accented letters; the physical position decides.
      default: place = sdlScancode; break;
    }
  return ScanCodeOf(place);
}

int InputDevice::SdlScancodeOf(int scanCode) {
  // Unmapped SDL keys translate to 0, so a search for 0 would wrongly match the first of them.
  if (scanCode <= 0) return 0;
  // Searching through ScanCodeOf spares a second table that would have to be kept in step with it.
  for (int sdl = 1; sdl < SDL_NUM_SCANCODES; ++sdl)
    if (ScanCodeOf(sdl) == scanCode) return sdl;
  return 0;
}

int InputDevice::ScanCodeOf(int sdl) {
  // SDL numbers keys by USB usage; the game by PC scan codes.
  if (sdl >= SDL_SCANCODE_A && sdl <= SDL_SCANCODE_Z) {
    // PC scan codes follow the keyboard rows, not the alphabet, so letters need a table where
    // digits and F1 to F10 need an offset.
    static constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return kLetters[sdl - SDL_SCANCODE_A];
  }
  // Both numberings put 0 after 9, so the run is unbroken: 1 gives 0x02 and 0 gives 0x0B.
  if (sdl >= SDL_SCANCODE_1 && sdl <= SDL_SCANCODE_0) return 0x02 + (sdl - SDL_SCANCODE_1);
  if (sdl >= SDL_SCANCODE_F1 && sdl <= SDL_SCANCODE_F10) return 0x3B + (sdl - SDL_SCANCODE_F1);
  switch (sdl) {
    case SDL_SCANCODE_ESCAPE: return scan::kEscape;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_LCTRL: return 0x1D;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_LALT: return 0x38;
    case SDL_SCANCODE_SPACE: return scan::kSpace;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    // Extended keys are the code of their twin plus 0x80: Enter is 0x1C and keypad Enter 0x9C,
    // left Ctrl 0x1D and right Ctrl 0x9D.
    case SDL_SCANCODE_KP_ENTER: return 0x9C;
    case SDL_SCANCODE_RCTRL: return 0x9D;
    case SDL_SCANCODE_RALT: return 0xB8;
    case SDL_SCANCODE_HOME: return 0xC7;
    case SDL_SCANCODE_UP: return scan::kUp;
    case SDL_SCANCODE_PAGEUP: return scan::kPageUp;
    case SDL_SCANCODE_LEFT: return scan::kLeft;
    case SDL_SCANCODE_RIGHT: return scan::kRight;
    case SDL_SCANCODE_END: return 0xCF;
    case SDL_SCANCODE_DOWN: return scan::kDown;
    case SDL_SCANCODE_PAGEDOWN: return scan::kPageDown;
    case SDL_SCANCODE_INSERT: return scan::kInsert;
    case SDL_SCANCODE_DELETE: return scan::kDelete;
    default: return 0;
  }
}
