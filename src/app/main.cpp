// The game's program entry: the launcher, the game window, the application's
// start-up and the frame loop.
#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/frame_loop.h"
#include "app/game_app.h"
#include "app/game_options.h"
#include "app/game_settings.h"
#include "app/launcher.h"
#include "app/quit_signals.h"
#include "app/replay.h"
#include "render/gl_backend.h"

namespace {

constexpr const char* kDefaultLevel = "..\\maps\\canyon.ini";

// The game runs with its own directory (bin/) as the working directory.
void EnterProgramDirectory() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) std::filesystem::current_path(exe.parent_path(), ec);
}

// Our icon: a green hill under a blue sky with a sun.
void SetIcon(SDL_Window* window) {
  constexpr int kSize = 32;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  auto* pixels = static_cast<uint32_t*>(icon->pixels);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      int dx = x - 22, dy = y - 9;
      int hill = 20 + (x - 16) * (x - 16) / 24;
      uint32_t c = 0xff3a78c8;
      if (dx * dx + dy * dy < 20) c = 0xfff8e060;
      if (y > hill) c = 0xff3c9a3c;
      pixels[y * (icon->pitch / 4) + x] = c;
    }
  }
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

SDL_Window* CreateGameWindow(const LauncherChoice& choice) {
  const DisplayMode& mode = choice.mode;
  SDL_DisplayMode desktop{};
  SDL_GetDesktopDisplayMode(0, &desktop);
  // The back end draws straight into this window: its framebuffer needs a
  // 24-bit depth buffer.
  SetGlWindowAttributes();
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  SDL_Window* window;
  if (choice.windowed) {
    window = SDL_CreateWindow("Game - Alpha 6", desktop.w / 2 - mode.width / 2,
                              desktop.h / 2 - mode.height / 2, mode.width, mode.height,
                              flags | SDL_WINDOW_RESIZABLE);
    // The mode is the window's outer size: the drawable area is what the frame leaves.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (window && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
      SDL_SetWindowSize(window, mode.width - left - right, mode.height - top - bottom);
      SDL_SetWindowPosition(window, desktop.w / 2 - mode.width / 2 + left,
                            desktop.h / 2 - mode.height / 2 + top);
    }
  } else {
    window = SDL_CreateWindow("Game Alpha 6", 0, 0, mode.width, mode.height,
                              flags | SDL_WINDOW_FULLSCREEN);
  }
  if (!window) return nullptr;
  SetIcon(window);
  SDL_ShowWindow(window);
  SDL_ShowCursor(SDL_DISABLE);
  return window;
}

// Without a desktop SDL quietly takes a driver that shows nothing, and the
// player would get a game no one can see. A caller who names a driver means it.
bool HasUsableDisplay() {
  if (std::getenv("SDL_VIDEODRIVER")) return true;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

bool ReadReplay(const std::string& file, std::vector<ReplayEvent>& events, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open replay file: " + file;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return ParseReplay(text.str(), events, error);
}

// What a counted run did, for tests and benchmarks: frames drawn, the game
// time the world was stepped by, seconds from launch to the first presented
// frame, and the frame rate after it.
void PrintRunSummary(const FrameLoop& loop, std::chrono::steady_clock::time_point launched) {
  using Seconds = std::chrono::duration<double>;
  const auto now = std::chrono::steady_clock::now();
  const double firstFrame = Seconds(loop.FirstFrameDone() - launched).count();
  const double after = Seconds(now - loop.FirstFrameDone()).count();
  const double fps = loop.FramesDone() > 1 && after > 0 ? (loop.FramesDone() - 1) / after : 0;
  std::printf("frames %d game-time %.6f first-frame %.3f s fps %.1f\n", loop.FramesDone(),
              loop.GameTime(), firstFrame, fps);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const auto launched = std::chrono::steady_clock::now();
  GameOptions options;
  std::string error;
  if (!ParseGameOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "game: %s\n", error.c_str());
    return 1;
  }
  if (options.help) {
    std::fputs(GameUsage(), stdout);
    return 0;
  }
  std::vector<ReplayEvent> replay;
  if (!options.replay.empty() && !ReadReplay(options.replay, replay, error)) {
    std::fprintf(stderr, "game: %s\n", error.c_str());
    return 1;
  }
  EnterProgramDirectory();

  // Ours, not SDL's: its handlers only queue a quit event, which nobody reads
  // while the game loads.
  InstallQuitSignals();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  bool needsVideo = !options.noLauncher || !options.nullRenderer;
  if (SDL_Init(needsVideo ? SDL_INIT_VIDEO | SDL_INIT_EVENTS : SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr,
                 "game: needs a display (%s); run it on a desktop, with --renderer null, or "
                 "with SDL's offscreen driver (SDL_VIDEODRIVER=offscreen)\n",
                 SDL_GetError());
    return 1;
  }
  if (needsVideo && !HasUsableDisplay()) {
    std::fprintf(stderr,
                 "game: no display to show the game on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                 "  Run it on an X11 or Wayland desktop, set SDL_VIDEODRIVER to choose a video "
                 "driver\n  (SDL_VIDEODRIVER=offscreen draws without a window), or run "
                 "--no-launcher --renderer null.\n");
    SDL_Quit();
    return 1;
  }

  int status;
  {
    GameApp app;
    if (options.nullRenderer) app.SelectRenderer(RendererKind::Null);
    LauncherChoice choice;
    if (options.noLauncher) {
      DisplayMode wanted;
      wanted.width = options.modeWidth ? options.modeWidth : 1152;
      wanted.height = options.modeHeight ? options.modeHeight : 864;
      wanted.bitsPerPixel = 32;
      wanted.refreshRate = 60;
      choice.mode = app.ModeByIndex(app.ClosestMode(wanted));
      if (options.modeWidth) {
        // An exact size was asked for: windowed play can give it whatever the display lists.
        choice.mode.width = options.modeWidth;
        choice.mode.height = options.modeHeight;
      }
      choice.windowed = options.windowed;
      if (choice.windowed) choice.mode.fullScreen = 0;
      choice.hardwareVertexShaders = true;
      choice.mode.hardwareVertexShaders = 1;
      choice.levelPath = options.level.empty() ? kDefaultLevel : options.level;
      choice.vsync = ReadGameSettings().Get(Setting::Vsync) != 0;
    } else if (!RunLauncher(app, replay, options.fixedDt, choice, error)) {
      if (!error.empty()) std::fprintf(stderr, "game: %s\n", error.c_str());
      SDL_Quit();
      return error.empty() ? 0 : 1;
    }

    SDL_Window* window = nullptr;
    if (!options.nullRenderer) {
      window = CreateGameWindow(choice);
      if (!window) {
        std::fprintf(stderr, "game: cannot open the game window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
      }
    }
    // A counted run measures the machine: it never waits for the display.
    app.SetVsync(choice.vsync && options.frames == 0 && !options.testFlight);
    if (options.fixedDt > 0) app.SetFixedStep(options.fixedDt);
    if (!app.Start(window, choice)) {
      status = 1;
    } else {
      // The window's own creation (shown, its full-screen size) is no resize:
      // the device was just made for it.
      SDL_PumpEvents();
      SDL_FlushEvent(SDL_WINDOWEVENT);
      SDL_StartTextInput();
      if (options.edit) app.OpenEditor();
      if (!options.recordFrame.empty()) {
        app.Backend().RecordFrame(options.recordFrame,
                                  app.Backend().Stats().presents + options.frames - 1);
      }
      FrameLoop loop(app, window,
                     {options.frames, replay, options.testFlight ? kTestFlightSeconds : 0});
      loop.Run();
      if (options.frames > 0) PrintRunSummary(loop, launched);
      if (options.testFlight) {
        std::printf("%s\n", FlightLine(MeasureFlight(loop.FlightFrameSeconds())).c_str());
        std::fflush(stdout);
      }
      status = 0;
    }
    // The editor's panels hold objects of the game's OpenGL context: they go first.
    app.Editor().Close();
    app.Release();
    if (window) SDL_DestroyWindow(window);
  }
  SDL_Quit();
  return status;
}
