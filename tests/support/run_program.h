// Runs one of the built programs as a user would, for e2e tests.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
  int exitCode = -1;  // -1 when it could not be started or did not exit normally
  std::string out;
  std::string err;
  long maxResidentKb = 0;  // the program's peak resident memory
};

// How to run it: environment variables taken away from the test's own, and a
// time after which the program is killed (exitCode -1), 0 for none.
struct RunSettings {
  std::vector<std::string> unsetEnvironment;
  int timeoutSeconds = 0;
};

// $GAME_DIST_DIR/bin/NAME; fails the test when GAME_DIST_DIR is not set.
std::string DistProgram(const std::string& name);

// Makes dir a game directory of its own: a copy of the built game program
// (the game works in its program's folder), the shipped folders linked in and
// an empty "screenshots". The path of the copied program.
class TempGameDir;
std::string InstallGame(TempGameDir& dir, const std::vector<std::string>& folders);

// Runs the program in the current working directory with no standard input,
// waiting for it to end.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const RunSettings& settings = {});
