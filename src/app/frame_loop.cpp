/*
 * Turns window, input and replayed events into calls on the application, and paces its frames. Run
 * drains the system's queue, then lets FeedReplay build events from the recording, and both go
 * through HandleEvent, so the two kinds are treated alike. Events change the shared active and
 * quit flags, which Run reads to decide whether to draw or stop. Size changes end in Relayout,
 * which sets the subsystems up again before the render state is restored.
 */
#include "app/frame_loop.h"

#include <SDL.h>

#include "app/game_app.h"
#include "app/quit_signals.h"
#include "input/key_codes.h"

// SDL names letter keys by their lower-case character and Windows by the capital, so 'a' (97)
// becomes 65. Digits are the same in both, and the function keys run consecutively, so an offset
// is enough.
int VirtualKeyOf(int key) {
  if (key >= 'a' && key <= 'z') return key - 'a' + 'A';
  if (key >= '0' && key <= '9') return key;
  if (key >= SDLK_F1 && key <= SDLK_F12) return vk::kF1 + (key - SDLK_F1);
  switch (key) {
    case SDLK_BACKSPACE: return vk::kBackspace;
    case SDLK_TAB: return vk::kTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return vk::kReturn;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return vk::kShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return vk::kControl;
    case SDLK_ESCAPE: return vk::kEscape;
    case SDLK_SPACE: return vk::kSpace;
    case SDLK_PAGEUP: return vk::kPageUp;
    case SDLK_PAGEDOWN: return vk::kPageDown;
    case SDLK_END: return vk::kEnd;
    case SDLK_HOME: return vk::kHome;
    case SDLK_LEFT: return vk::kLeft;
    case SDLK_UP: return vk::kUp;
    case SDLK_RIGHT: return vk::kRight;
    case SDLK_DOWN: return vk::kDown;
    case SDLK_INSERT: return vk::kInsert;
    case SDLK_DELETE: return vk::kDelete;
    case SDLK_BACKQUOTE: return vk::kBackquote;
    default: return 0;
  }
}

FrameLoop::FrameLoop(GameApp& app, SDL_Window* window, const FrameLoopOptions& options)
    : app(app), window(window), options(options) {}

void FrameLoop::HandleEvent(const SDL_Event& e) {
  app.OnInputEvent(e);
  switch (e.type) {
    case SDL_QUIT:
      if (app.MayQuit()) quit = true;
      break;
    case SDL_KEYDOWN:
      // Leaves the case early, so the Enter of Alt+Enter reaches the application neither as a key
      // press nor as character 13.
      if ((e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) &&
          (e.key.keysym.mod & KMOD_ALT)) {
        ToggleFullScreen();
        break;
      }
      // A key without a virtual-key number still goes through if it has a scan code, since key
      // bindings are matched by scan code.
      if (int key = VirtualKeyOf(e.key.keysym.sym),
          code = app.Input().ScanCodeOfEvent(e.key.keysym.scancode, e.key.keysym.sym);
          key || code)
        app.OnKeyDown(key, code);
      // Enter and Backspace also arrive as the characters 13 and 8.
      if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) app.OnChar(13, 1);
      if (e.key.keysym.sym == SDLK_BACKSPACE) app.OnChar(8, 1);
      break;
    case SDL_TEXTINPUT:
      // SDL's text is UTF-8 and is passed on a byte at a time: é makes two calls, 195 and 169. The
      // cast keeps bytes above 127 from turning negative.
      for (const char* c = e.text.text; *c; ++c) app.OnChar(static_cast<unsigned char>(*c), 1);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (int button = InputDevice::ButtonOf(e.button.button); button >= 0)
        app.OnMouseDown(e.button.x, e.button.y, button);
      break;
    case SDL_MOUSEMOTION:
      app.OnMouseMove(e.motion.x, e.motion.y);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      app.OnPadButton(e.cbutton.button);
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Losing the focus pauses drawing just as minimising does; Run goes on handling events
          // and the network.
          active = false;
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          active = true;
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // Any size change but minimising re-runs the subsystem start-up.
          Relayout();
          break;
        case SDL_WINDOWEVENT_CLOSE:
          quit = true;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

void FrameLoop::Relayout() {
  active = true;
  app.InitSubsystems(window);
  app.RestoreRenderState();
}

void FrameLoop::Resize(int width, int height) {
  if (window) {
    SDL_SetWindowSize(window, width, height);
    // The size is known now; the system's own notice of it would lay out again.
    SDL_PumpEvents();
    // This drops all window events waiting in the queue, not just size notices. The pump before it
    // is needed to bring the notice into the queue first.
    SDL_FlushEvent(SDL_WINDOWEVENT);
  } else {
    app.PlayWindowed(width, height);
  }
  Relayout();
}

void FrameLoop::ToggleFullScreen() {
  if (!window) return;
  // Full screen at the desktop's own mode: no mode switch, the device takes
  // the window's new size as after any resize.
  const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN;
  // A refused switch leaves the window and the layout as they were.
  if (SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  app.PlayWindowed(width, height);
  SDL_PumpEvents();
  SDL_FlushEvent(SDL_WINDOWEVENT);
  Relayout();
}

// Feeds the events due by the current pass. The list must be ordered by frame: the first event
// still in the future holds back all behind it. Events of frame 0 arrive before the first pass is
// counted.
void FrameLoop::FeedReplay() {
  const auto& events = options.replay;
  for (; nextReplay < events.size() && events[nextReplay].frame <= passes; ++nextReplay) {
    const ReplayEvent& r = events[nextReplay];
    if (r.launcher) continue;
    // Zeroed for each event, so no modifier is ever set and a replayed Enter cannot switch to full
    // screen.
    SDL_Event e{};
    switch (r.kind) {
      case ReplayEvent::Kind::KeyDown:
      case ReplayEvent::Kind::KeyUp:
        e.type = r.kind == ReplayEvent::Kind::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = r.kind == ReplayEvent::Kind::KeyDown ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(r.scancode);
        e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
        HandleEvent(e);
        break;
      case ReplayEvent::Kind::Text:
        e.type = SDL_TEXTINPUT;
        // SDL's text field holds 32 bytes, one kept for the terminator, so a 70-byte text goes out
        // as 31, 31 and 8.
        for (size_t i = 0; i < r.text.size(); i += sizeof e.text.text - 1) {
          SDL_strlcpy(e.text.text, r.text.substr(i, sizeof e.text.text - 1).c_str(),
                      sizeof e.text.text);
          HandleEvent(e);
        }
        break;
      case ReplayEvent::Kind::MouseMove:
        e.type = SDL_MOUSEMOTION;
        e.motion.x = r.x, e.motion.y = r.y;
        // Raw motion from the last replayed place, the window centre at first.
        if (!replayedCursor) replayedCursor = {app.DisplayWidth() / 2, app.DisplayHeight() / 2};
        // With the cursor last at 320, 240, a move to 330, 235 gives a motion of 10, -5.
        e.motion.xrel = r.x - replayedCursor->first;
        e.motion.yrel = r.y - replayedCursor->second;
        replayedCursor = {r.x, r.y};
        HandleEvent(e);
        break;
      case ReplayEvent::Kind::MouseWheel:
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = r.x;
        HandleEvent(e);
        break;
      case ReplayEvent::Kind::PadButtonDown:
      case ReplayEvent::Kind::PadButtonUp:
        e.type = r.kind == ReplayEvent::Kind::PadButtonDown ? SDL_CONTROLLERBUTTONDOWN
                                                            : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = static_cast<uint8_t>(r.button);
        e.cbutton.state = r.kind == ReplayEvent::Kind::PadButtonDown ? SDL_PRESSED : SDL_RELEASED;
        HandleEvent(e);
        break;
      case ReplayEvent::Kind::PadAxis:
        e.type = SDL_CONTROLLERAXISMOTION;
        // For an axis event, the button field carries the axis number and x its position.
        e.caxis.axis = static_cast<uint8_t>(r.button);
        e.caxis.value = static_cast<int16_t>(r.x);
        HandleEvent(e);
        break;
      case ReplayEvent::Kind::ButtonDown:
      case ReplayEvent::Kind::ButtonUp:
        e.type = r.kind == ReplayEvent::Kind::ButtonDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = r.button == 0 ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
        e.button.x = r.x, e.button.y = r.y;
        HandleEvent(e);
        break;
      case ReplayEvent::Kind::Window:
        if (r.text == "resize") {
          Resize(r.x, r.y);
          break;
        }
        e.type = SDL_WINDOWEVENT;
        // Any text but "minimize" and "resize" counts as a restore, which lays out anew and
        // resumes drawing.
        e.window.event = r.text == "minimize" ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_RESTORED;
        HandleEvent(e);
        break;
      case ReplayEvent::Kind::Click:
        break;
    }
  }
}

void FrameLoop::Run() {
  SetQuitSignalsGraceful(true);
  while (!quit) {
    // Every waiting event is handled before any frame work.
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    FeedReplay();
    if (quit || app.QuitRequested() || QuitSignalReceived()) break;
    // Counted even while inactive; otherwise a replayed restore could never come due after a
    // minimise.
    ++passes;
    app.PollNetwork();  // also while minimised
    if (!active) {
      // Nothing to draw while minimised; do not spin a core at full speed.
      SDL_Delay(1);
      continue;
    }
    app.AdvanceClock();
    // The first frame is drawn without stepping the world, so game time starts at 0 with the level
    // as loaded.
    if (!firstFrame) {
      app.ApplyControls();
      app.StepWorld();
      // Added after ApplyControls, because slow motion halves the frame's time there.
      gameTime += app.FrameTime();
    }
    // Placed after the step so that the flight's camera has the last word before drawing. One
    // circle takes 20 seconds of game time.
    if (options.flightSeconds > 0) app.FlyTestPath(static_cast<float>(gameTime));
    app.Render();
    app.FinishFrame();
    const auto presented = std::chrono::steady_clock::now();
    // The first frame has no earlier present to measure from, so a flight of 100 frames keeps 99
    // durations.
    if (options.flightSeconds > 0 && !firstFrame)
      flightFrames.push_back(std::chrono::duration<double>(presented - lastPresent).count());
    lastPresent = presented;
    if (firstFrame) firstFrameDone = std::chrono::steady_clock::now();
    firstFrame = false;
    ++framesDone;
    // The frame itself may have asked to quit, through a panel's button for instance.
    if (app.QuitRequested()) break;
    if (options.frames > 0 && framesDone >= options.frames) break;
    if (options.flightSeconds > 0 && gameTime >= options.flightSeconds) break;
  }
  SetQuitSignalsGraceful(false);
}
