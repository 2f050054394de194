// The game's command line. With no arguments the game shows its launcher, as a
// player expects; the flags let tests, benchmarks and bug reports run it
// without a person.
#pragma once

#include <string>
#include <vector>

struct GameOptions {
  bool help = false;
  bool noLauncher = false;
  std::string level;         // empty: the launcher's default level
  bool windowed = false;
  int modeWidth = 0;         // 0: the launcher's default mode
  int modeHeight = 0;
  bool nullRenderer = false; // --renderer null: no window, no pixels
  int frames = 0;            // 0: run until quit
  float fixedDt = 0;         // 0: real time
  std::string replay;        // replay file, empty for none
  std::string recordFrame;   // where the last counted frame's draw list goes, or empty
  bool testFlight = false;   // the launcher's "Test System" measurement
  bool edit = false;         // --edit LEVEL: the level editor on that level
};

// Parses argv (without the program name); false with a one-line reason.
bool ParseGameOptions(const std::vector<std::string>& args, GameOptions& options,
                      std::string& error);

// The text of --help.
const char* GameUsage();
