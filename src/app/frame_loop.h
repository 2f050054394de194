// The program's frame loop: window and input events to the application, then
// one frame while the game is active, as fast as events and frames allow.
#pragma once

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "app/replay.h"

union SDL_Event;
struct SDL_Window;
class GameApp;

struct FrameLoopOptions {
  int frames = 0;  // stop after this many drawn frames; 0 runs until quit
  std::vector<ReplayEvent> replay;  // game events (launcher events are skipped)
  // Above 0: the camera flies the test path for this much game time, then the
  // loop ends; every frame's real duration is kept.
  float flightSeconds = 0;
};

// Windows virtual-key number of an SDL key, 0 when the game has none for it.
int VirtualKeyOf(int sdlKeycode);

class FrameLoop {
 public:
  FrameLoop(GameApp& app, SDL_Window* window, const FrameLoopOptions& options);

  // Runs until quit or the frame count.
  void Run();
  // One window or input event, real or replayed.
  void HandleEvent(const SDL_Event& event);

  bool Active() const { return active; }
  int FramesDone() const { return framesDone; }
  // Seconds the world has been stepped by.
  double GameTime() const { return gameTime; }
  // When the first frame had been presented.
  std::chrono::steady_clock::time_point FirstFrameDone() const { return firstFrameDone; }
  // Seconds each frame of a flight took, from present to present.
  const std::vector<double>& FlightFrameSeconds() const { return flightFrames; }

 private:
  void FeedReplay();
  // The window changed size: the device and the interface are laid out anew.
  void Relayout();
  void Resize(int width, int height);
  // Alt+Enter.
  void ToggleFullScreen();

  GameApp& app;
  SDL_Window* window;
  FrameLoopOptions options;
  size_t nextReplay = 0;
  std::optional<std::pair<int, int>> replayedCursor;
  bool active = true;
  bool quit = false;
  bool firstFrame = true;
  int framesDone = 0;
  double gameTime = 0;
  std::chrono::steady_clock::time_point firstFrameDone;
  std::vector<double> flightFrames;
  std::chrono::steady_clock::time_point lastPresent;
  // Passes of the loop, with or without a frame: replayed events are timed by them.
  int passes = 0;
};
