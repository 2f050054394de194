/*
 * Spawns the server with its standard output on a pipe and reads that pipe one byte at a time, so
 * that nothing past the requested line is consumed. The constructor uses up the first line for the
 * port, and later reads carry on from there. Stop ends and reaps the child, and the destructor
 * calls it before closing the pipe.
 */
#include "support/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "support/run_program.h"

extern char** environ;

ServerProcess::ServerProcess(const std::vector<std::string>& options) {
  const std::string program = DistProgram("gameserver");
  std::vector<std::string> args = {program,  "--address", "127.0.0.1", "--port",
                                   "0",      "--seconds", "60"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must stay unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  // Both ends close on exec in the child; the copy that dup2 puts on descriptor 1 lacks that flag
  // and stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, the pipe would never report end of file after the server
  // exits.
  close(fds[1]);
  out = fds[0];
  const std::string prefix = "listening on UDP port ";
  std::optional<std::string> first = ReadLine();
  if (first && first->rfind(prefix, 0) == 0)
    port = static_cast<uint16_t>(std::stoi(first->substr(prefix.size())));
}

ServerProcess::~ServerProcess() {
  Stop();
  if (out >= 0) close(out);
}

std::optional<std::string> ServerProcess::ReadLine() {
  std::string line;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{out, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    // End of file gives 0 here, and an unfinished line is dropped.
    if (read(out, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
  return std::nullopt;
}

std::string ServerProcess::ReadUntil(const std::string& text) {
  std::string log;
  for (auto line = ReadLine(); line; line = ReadLine()) {
    log += *line + "\n";
    if (line->find(text) != std::string::npos) return log;
  }
  return {};
}

int ServerProcess::Stop() {
  if (pid <= 0) return -1;
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  // A second Stop, such as the destructor's after a test's own, then returns -1 and signals no
  // reaped pid.
  pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
