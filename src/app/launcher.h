// The launcher "Set up device options": display mode, windowed play, hardware
// vertex shaders and the level, chosen before the game window opens. Its own
// window, drawn with Dear ImGui; its choices are not stored anywhere.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "app/replay.h"
#include "render/graphics_device.h"

struct LauncherChoice {
  DisplayMode mode;  // fullScreen cleared for windowed play
  bool windowed = false;
  bool hardwareVertexShaders = false;
  std::string levelPath;  // at most 255 characters
  bool vsync = true;
};

// "Test System": the game run again as its own program, flying a fixed path
// over the default level at 1024 x 768 with vsync off (game --test-flight).
inline constexpr float kTestFlightSeconds = 20;
inline constexpr int kTestFlightWidth = 1024, kTestFlightHeight = 768;
struct FlightFigures {
  int frames = 0;
  double averageFps = 0;
  double lowFps = 0;  // the rate of the slowest 1 % of the frames
};
FlightFigures MeasureFlight(const std::vector<double>& frameSeconds);
// "test-flight frames N average-fps A low-fps L", the line the flight prints.
std::string FlightLine(const FlightFigures& figures);
// The figures of the first such line in a run's output; false without one.
bool FindFlightLine(const std::string& output, FlightFigures& figures);
// The most detailed profile whose size would keep 60 frames a second, judged
// by the flight's average scaled by the pixel count; the last one otherwise.
int RecommendedProfile(const FlightFigures& figures);

// "%dx%d (%d BPP) @ %dHz", without the rate when the display does not know it.
std::string ModeText(const DisplayMode& mode);


struct LauncherProfile {
  const char* text;
  int width, height;
  bool shaderChecks;  // "Hardware VS" and "Detail Map" checked
};

// The video page's setting profiles, in their order.
extern const std::array<LauncherProfile, 4> kLauncherProfiles;

// The launcher's state, apart from how it is drawn.
class LauncherModel {
 public:
  static constexpr size_t kMaxLevelPath = 255;

  explicit LauncherModel(GraphicsDevice& device);

  // ModeText of every mode, in the display's order.
  const std::vector<std::string>& ModeTexts() const { return modeTexts; }
  // "..\Maps\" + name for every "*.ini" in "..\Maps", sorted.
  void RescanLevels();
  const std::vector<std::string>& Levels() const { return levels; }

  // "Set Defaults": the mode closest to the selected profile's, and its checks.
  void SetDefaults();
  LauncherChoice Start() const;

  int tab = 0;  // 0 video, 1 game, 2 benchmark
  int profile = 0;
  int selectedMode = 0;
  bool windowed = false;
  bool hardwareVertexShaders = true;
  bool detailMap = true;  // shown, read by nothing
  bool vsync = true;
  std::array<char, kMaxLevelPath + 1> levelText{};

 private:
  GraphicsDevice& device;
  std::vector<std::string> modeTexts;
  std::vector<std::string> levels;
};

// Shows the launcher until "Start" (true, choice filled) or "Exit", Escape or
// closing the window (false). Scripted events, when given, are fed to it one
// per frame as if a person made them. False with error set when no window opens.
// A fixed step above 0 is handed to the "Test System" flight (replays).
bool RunLauncher(GraphicsDevice& device, const std::vector<ReplayEvent>& scripted, float fixedDt,
                 LauncherChoice& choice, std::string& error);
