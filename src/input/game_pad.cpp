/*
 * Merges the input of several SDL controllers into one set of button and axis values. Events write
 * to pending arrays, and Poll copies these into the arrays that IsDown and Axis read, so the
 * answers hold still between two Polls. The values are not kept per controller: whichever one last
 * reported a button or axis decides it. Open has to succeed before Add takes a controller, and
 * Close releases what both acquired.
 */
#include "input/game_pad.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

// The arrays are indexed by SDL's own numbers, so the build stops if SDL's counts differ from the
// header's.
static_assert(GamePad::kButtons == SDL_CONTROLLER_BUTTON_MAX);
static_assert(GamePad::kAxes == SDL_CONTROLLER_AXIS_MAX);

namespace {
constexpr uint16_t kRumbleStrength = 0xA000;
constexpr uint32_t kRumbleMs = 150;
}  // namespace

GamePad::GamePad() = default;

GamePad::~GamePad() { Close(); }

void GamePad::Open() {
  if (opened) return;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
  // Set before the scan, because Add does nothing while this is false.
  opened = true;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) Add(i);
}

void GamePad::Close() {
  if (!opened) return;
  // The controllers go before the subsystem that owns them is shut down.
  for (SDL_GameController* c : controllers) SDL_GameControllerClose(c);
  controllers.clear();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  opened = false;
}

void GamePad::Add(int deviceIndex) {
  if (!opened || !SDL_IsGameController(deviceIndex)) return;
  SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
  // The start-up scan and the arrival event may both name a controller.
  if (c && std::find(controllers.begin(), controllers.end(), c) != controllers.end()) {
    // Opening an open controller again gives the same pointer with a higher reference count, so
    // this close drops just the extra reference.
    SDL_GameControllerClose(c);
    return;
  }
  if (c) controllers.push_back(c);
}

void GamePad::Remove(int instanceId) {
  auto it = std::find_if(controllers.begin(), controllers.end(), [&](SDL_GameController* c) {
    // A removal event carries an instance id, while an arrival event carries a device index; the
    // two numberings are not interchangeable.
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == instanceId;
  });
  if (it == controllers.end()) return;
  SDL_GameControllerClose(*it);
  controllers.erase(it);
  // Whatever it held is let go.
  pendingButtons.fill(false);
  pendingAxes.fill(0);
}

void GamePad::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      Add(event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      Remove(event.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      ButtonChanged(event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
      break;
    case SDL_CONTROLLERAXISMOTION:
      AxisMoved(event.caxis.axis, event.caxis.value);
      break;
    default:
      break;
  }
}

void GamePad::ButtonChanged(int button, bool down) {
  if (button >= 0 && button < kButtons) pendingButtons[static_cast<size_t>(button)] = down;
}

void GamePad::AxisMoved(int axis, int value) {
  if (axis >= 0 && axis < kAxes)
    pendingAxes[static_cast<size_t>(axis)] = static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

void GamePad::Poll() {
  buttons = pendingButtons;
  axes = pendingAxes;
}

bool GamePad::IsDown(int button) const {
  return button >= 0 && button < kButtons && buttons[static_cast<size_t>(button)];
}

float GamePad::Axis(int axis) const {
  if (axis < 0 || axis >= kAxes) return 0;
  // -32768 / 32767 falls just below -1, hence the lower bound. Past the dead zone the value is not
  // rescaled: 3276 reads as 0, 3277 as about 0.1.
  const float v = std::max(-1.0f, static_cast<float>(axes[static_cast<size_t>(axis)]) / 32767.0f);
  return std::fabs(v) < kDeadZone ? 0 : v;
}

void GamePad::Rumble() {
  for (SDL_GameController* c : controllers)
    SDL_GameControllerRumble(c, kRumbleStrength, kRumbleStrength, kRumbleMs);
}
