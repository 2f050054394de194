// The built game server running on the loopback for e2e tests, with its log.
// It stops by itself after a minute should a test never get to end it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ServerProcess {
 public:
  // Starts $GAME_DIST_DIR/bin/gameserver on 127.0.0.1 with a port the system
  // chooses, plus the given options, and reads the port from its first line.
  explicit ServerProcess(const std::vector<std::string>& options = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // 0 when the server did not start.
  uint16_t Port() const { return port; }
  // The next line of the log, waiting at most five seconds.
  std::optional<std::string> ReadLine();
  // The log up to and including the first line that contains text; empty when
  // no such line came within five seconds.
  std::string ReadUntil(const std::string& text);
  // Ends the server as a person would (Ctrl+C); its exit code.
  int Stop();
  pid_t Pid() const { return pid; }

 private:
  pid_t pid = -1;
  int out = -1;
  uint16_t port = 0;
};
