/*
 * Runs a built program as a child process and collects its exit code, peak memory and both output
 * streams. InstallGame first lays out a game folder in a TempGameDir and returns the program's
 * path, which a test can pass to RunProgram. RunProgram sends the output to files in a scratch
 * folder, waits for the child to end, reads the files and removes the folder. Trouble with the
 * setup, the start or the time limit is reported as a test failure, and a result is still
 * returned.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string DistProgram(const std::string& name) {
  const char* dist = std::getenv("GAME_DIST_DIR");
  if (!dist) {
    ADD_FAILURE() << "GAME_DIST_DIR is not set";
    return name;
  }
  return (fs::path(dist) / "bin" / name).string();
}

std::string InstallGame(TempGameDir& dir, const std::vector<std::string>& folders) {
  // DistProgram gives dist/bin/game; going up twice leaves dist.
  const fs::path dist = fs::path(DistProgram("game")).parent_path().parent_path();
  fs::copy_file(dist / "bin" / "game", dir.Bin() / "game");
  // The game writes its settings into system/: a copy, so that no run
  // changes the built game's own.
  for (const std::string& folder : folders)
    if (folder == "system")
      fs::copy(dist / folder, dir.Root() / folder, fs::copy_options::recursive);
    else
      fs::create_directory_symlink(dist / folder, dir.Root() / folder);
  fs::create_directory(dir.Root() / "screenshots");
  return (dir.Bin() / "game").string();
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const RunSettings& settings) {
  ProgramResult result;
  std::string scratch = (fs::temp_directory_path() / "gamerun-XXXXXX").string();
  // mkdtemp replaces the X's in place, so scratch holds the real name afterwards.
  if (!mkdtemp(scratch.data())) {
    ADD_FAILURE() << "cannot make a temporary folder";
    return result;
  }
  const fs::path outPath = fs::path(scratch) / "out", errPath = fs::path(scratch) / "err";

  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  // argv points into the strings of words, which must stay unchanged until the child has started.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    bool unset = false;
    // The name must be followed directly by '=': unsetting HOME drops HOME=/root but keeps
    // HOMEPAGE=x.
    for (const std::string& name : settings.unsetEnvironment)
      unset |= entry.size() > name.size() && entry.substr(0, name.size()) == name &&
               entry[name.size()] == '=';
    if (!unset) env.push_back(*e);
  }
  env.push_back(nullptr);

  // Files take output of any length while the parent merely waits; a pipe that nobody reads would
  // fill up and block the child. Input is empty, so a program that reads it sees the end at once.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program;
  } else {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings.timeoutSeconds);
    int status = 0;
    rusage usage{};
    bool killed = false;
    for (;;) {
      // With a time limit this polls, sleeping 5 ms between tries; with a limit of 0 it blocks
      // until the child ends. wait4 also gives the usage of this one child.
      pid_t done = wait4(pid, &status, settings.timeoutSeconds > 0 ? WNOHANG : 0, &usage);
      if (done == pid || (done < 0 && errno != EINTR)) break;
      if (done == 0 && !killed && std::chrono::steady_clock::now() > deadline) {
        // The flag makes the failure and the kill happen once. The loop then goes on until the
        // killed child is reaped, so its output up to that point is still read.
        killed = true;
        ADD_FAILURE() << program << " still runs after " << settings.timeoutSeconds << " s";
        kill(pid, SIGKILL);
      }
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal has no exit code, and result.exitCode keeps its initial value.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.maxResidentKb = usage.ru_maxrss;
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
  }
  // With an error code, a failed clean-up does not throw and the result is not lost.
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return result;
}
