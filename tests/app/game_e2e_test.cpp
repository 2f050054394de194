// The game as a player runs it (offscreen video, silent audio): its start-up
// log, the launcher driven by scripted clicks and typing, the frame loop's
// time steps, minimising, and a console line typed in play.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "support/map_writer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

// A game directory of its own: a copy of the game program (it works in its
// program's folder), the shipped art, scripts and system folders linked in,
// and a small fixture level as "..\maps\canyon.ini".
class GameE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    game = InstallGame(dir, {"art", "scripts", "system"});
    MapSpec spec;
    WriteMap("..\\maps\\canyon.ini", spec, 17, 17, [](int c, int r) -> uint8_t { return (c + r) & 7; },
             [](int, int) -> uint8_t { return 0; });
  }

  ProgramResult Run(std::vector<std::string> args, const std::string& replay = {}) {
    if (!replay.empty()) {
      dir.Write("replay.txt", replay);
      args.push_back("--replay");
      args.push_back((dir.Root() / "replay.txt").string());
    }
    return RunProgram(game, args);
  }

  TempGameDir dir;
  std::string game;  // the copied program
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Where each expected line is found, each after the one before; -1 from the
// first one missing on.
std::vector<int> FindInOrder(const std::vector<std::string>& lines,
                             const std::vector<std::string>& expected, size_t from = 0) {
  std::vector<int> at;
  for (const std::string& e : expected) {
    while (from < lines.size() && lines[from] != e) ++from;
    at.push_back(from < lines.size() ? static_cast<int>(from++) : -1);
  }
  return at;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const std::vector<std::string> kSubsystemLog = {
    "D3D8 Device       [OK]", "MP3 Subsystem     [OK]", "Input Subsystem   [OK]",
    "Sound Subsystem   [OK]", "Network Subsystem [OK]",
};

const std::vector<std::string> kStartUp = {
    "D3D8 Device       [OK]",
    "MP3 Subsystem     [OK]",
    "Input Subsystem   [OK]",
    "Sound Subsystem   [OK]",
    "Network Subsystem [OK]",
    "Mesh Manager      [OK]",
    "** System Objects Init Ok!",
    "User Interface    [OK]",
    "::..\\maps\\canyon.ini Loaded Successfully",
    "World Map Data    [OK]",
    "::Scene Tree Creation OK",
    "::LocalPlayer Loaded Successfully!",
    "::Misc Data Load OK",
    "Game Start Successful!",
};

TEST_F(GameE2e, StartUpLogsEveryStepInOrder) {
  for (const char* renderer : {"gl", "null"}) {
    SCOPED_TRACE(renderer);
    ProgramResult r = Run({"--no-launcher", "--renderer", renderer, "--frames", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    std::vector<int> at = FindInOrder(lines, kStartUp);
    for (size_t i = 0; i < at.size(); ++i) EXPECT_GE(at[i], 0) << kStartUp[i] << "\n" << r.out;
    // Each step appears once, the "[OK]" column lined up.
    for (const std::string& line : lines) {
      if (line.find("[OK]") != std::string::npos) {
        EXPECT_EQ(line.find("[OK]"), 18u) << line;
      }
    }
    EXPECT_EQ(Count(r.out, "[OK]"), 8) << r.out;
    EXPECT_EQ(r.out.find("not loaded"), std::string::npos) << r.out;
  }
}

// The key presses that empty the launcher's level box: the caret to the end,
// then one Backspace per character of the default "..\maps\canyon.ini".
std::string ClearLevelBox() {
  std::string keys = "launcher key down End\nlauncher key up End\n";
  for (int i = 0; i < 18; ++i) keys += "launcher key down Backspace\nlauncher key up Backspace\n";
  return keys;
}

TEST_F(GameE2e, LauncherExitAndEscapeOpenNoGame) {
  for (const char* replay : {"launcher click Exit\n", "launcher click Benchmark\nlauncher key down Escape\n"}) {
    SCOPED_TRACE(replay);
    ProgramResult r = Run({}, replay);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");  // not a line of the game's start-up
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(GameE2e, LauncherStartLoadsTheTypedLevelAsTyped) {
  dir.Write("maps/Second Level.ini", MapIni(MapSpec{}));
  const std::string typed = "..\\Maps\\SECOND level.INI";
  ProgramResult r = Run({"--frames", "1"}, "launcher click Game Settings\nlauncher click Level\n" +
                                               ClearLevelBox() + "launcher text " + typed +
                                               "\nlauncher click Start\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\n::" + typed + " Loaded Successfully\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("not loaded"), std::string::npos) << r.out;
}

TEST_F(GameE2e, LauncherCutsATypedLevelPathAt255Characters) {
  const std::string typed = "..\\maps\\" + std::string(292, 'x');
  ProgramResult r = Run({"--renderer", "null", "--frames", "1"},
                        "launcher click Game Settings\nlauncher click Level\n" + ClearLevelBox() +
                            "launcher text " + typed + "\nlauncher click Start\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\nMap \"" + typed.substr(0, 255) + "\" not loaded: "), std::string::npos)
      << r.out;
}

TEST_F(GameE2e, FirstFrameStepsNothingAndNoStepExceedsOneNinthSecond) {
  struct Case {
    const char* frames;
    const char* dt;
    const char* summary;
  } cases[] = {
      {"1", "0.5", "frames 1 game-time 0.000000 "},
      {"2", "0.5", "frames 2 game-time 0.111111 "},
      {"4", "0.5", "frames 4 game-time 0.333333 "},
      {"11", "0.016", "frames 11 game-time 0.160000 "},
  };
  for (const Case& c : cases) {
    ProgramResult r = Run({"--no-launcher", "--renderer", "null", "--frames", c.frames, "--fixed-dt", c.dt});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\n" + std::string(c.summary)), std::string::npos) << r.out;
  }
}

TEST_F(GameE2e, MinimisingStopsFramesAndRestoringRerunsTheSubsystemStartUp) {
  // Passes 2 to 5 are minimised: the fourth frame is drawn only after the
  // restore, which logs the subsystems again.
  for (const char* renderer : {"gl", "null"}) {
    SCOPED_TRACE(renderer);
    ProgramResult r = Run({"--no-launcher", "--renderer", renderer, "--frames", "4", "--fixed-dt", "0.5"},
                          "2 window minimize\n6 window restore\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    std::vector<int> start = FindInOrder(lines, kStartUp);
    ASSERT_GE(start.back(), 0) << r.out;
    std::vector<int> again = FindInOrder(lines, kSubsystemLog, static_cast<size_t>(start.back()));
    for (size_t i = 0; i < again.size(); ++i) EXPECT_GE(again[i], 0) << kSubsystemLog[i] << "\n" << r.out;
    EXPECT_EQ(Count(r.out, "D3D8 Device"), 2) << r.out;
    EXPECT_NE(r.out.find("\nframes 4 game-time 0.333333 "), std::string::npos) << r.out;
  }
}

TEST_F(GameE2e, QuitTypedInTheConsoleEndsTheGameAfterThatPass) {
  // The console opens with the backquote and takes keys at once; a click
  // into it (at the bottom left of the 1152 x 864 screen) keeps them there.
  ProgramResult r = Run({"--no-launcher", "--renderer", "null", "--frames", "100"},
                        "0 text `\n"
                        "1 button down left 100 800\n"
                        "1 button up left 100 800\n"
                        "2 text version\n"
                        "2 key down Return\n"
                        "3 text quit\n"
                        "3 key down Return\n"
                        "5 text never typed\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  std::vector<int> at = FindInOrder(lines, {"version", "Game - Release Alpha 6", "quit"});
  for (int i : at) EXPECT_GE(i, 0) << r.out;
  // Frames were drawn on passes 0 to 2; the pass that took "quit" drew none.
  EXPECT_NE(r.out.find("\nframes 3 game-time "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("never"), std::string::npos) << r.out;
}

// In play the signal ends the game in order; during start-up and the load,
// where nothing looks for it, it ends the process at once. Never ignored.
TEST_F(GameE2e, InterruptAndTerminationEndTheGameInPlayAndWhileLoading) {
  using namespace std::chrono_literals;
  for (bool inPlay : {true, false}) {
    for (int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(inPlay ? "in play, " : "at start, ") + std::to_string(signal));
      const std::string out = (dir.Root() / "out").string();
      std::vector<char*> argv;
      // The answer to a console line typed on the first passes says the
      // frame loop runs; "Game Start Successful!" comes before the last loads.
      dir.Write("bin/play.replay", "0 text `\n1 text version\n1 key down Return\n");
      std::string words[] = {game, "--no-launcher", "--renderer", "null", "--replay",
                             (dir.Root() / "bin" / "play.replay").string()};
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      pid_t pid = 0;
      ASSERT_EQ(posix_spawn(&pid, game.c_str(), &actions, nullptr, argv.data(), environ), 0);
      posix_spawn_file_actions_destroy(&actions);
      // Once it plays, the signal a terminal or a test runner sends.
      // A sanitizer build on a busy machine can take a while to get there.
      for (int i = 0; inPlay && i < 600 &&
                      dir.Read("out").find("Game - Release Alpha 6") == std::string::npos;
           ++i)
        std::this_thread::sleep_for(50ms);
      kill(pid, signal);
      int status = 0;
      bool ended = false;
      for (int i = 0; i < 400 && !ended; ++i) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(50ms);
      }
      if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
      EXPECT_TRUE(ended) << "still running 20 s after the signal";
      const bool orderly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (inPlay)
        EXPECT_TRUE(orderly) << status;
      else
        EXPECT_TRUE(orderly || (WIFSIGNALED(status) && WTERMSIG(status) == signal)) << status;
    }
  }
}

}  // namespace
