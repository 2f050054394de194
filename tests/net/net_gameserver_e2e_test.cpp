// The game server as players use it: two clients join on the loopback, get
// their ids, see each other's characters and movement, and learn when the
// other leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "net/net_client.h"
#include "support/run_program.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The server process with its standard output; ended when the object goes.
class ServerProcess {
 public:
  explicit ServerProcess(const std::string& program) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // Stops by itself should the test never get to end it.
    const char* argv[] = {program.c_str(), "--address", "127.0.0.1", "--port", "0",
                          "--seconds", "60", nullptr};
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) !=
        0)
      pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out = fds[0];
  }
  ~ServerProcess() {
    Stop();
    if (out >= 0) close(out);
  }

  // The next line of output, waiting at most five seconds.
  std::optional<std::string> ReadLine() {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(out, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return line;
      line += c;
    }
    return std::nullopt;
  }

  // Ends the server as a person would (Ctrl+C); its exit code.
  int Stop() {
    if (pid <= 0) return -1;
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pid_t pid = -1;

 private:
  int out = -1;
};

// The next decodable message of the type, within five seconds.
std::optional<NetMessage> Next(NetClient& client, NetMessageType type) {
  for (int i = 0; i < 1000; ++i) {
    Bytes raw;
    while (client.PopMessage(raw)) {
      auto m = DecodeNetMessage(raw);
      if (m && m->type == type) return m;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

bool Connected(NetClient& client) {
  for (int i = 0; i < 1000 && client.State() != NetClient::kConnected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return client.State() == NetClient::kConnected;
}

TEST(GameServer, RelaysCharactersAndMovementBetweenPlayers) {
  ServerProcess server(DistProgram("gameserver"));
  ASSERT_GT(server.pid, 0);
  auto first = server.ReadLine();
  ASSERT_TRUE(first);
  const std::string prefix = "listening on UDP port ";
  ASSERT_EQ(first->rfind(prefix, 0), 0u) << *first;
  const auto port = static_cast<uint16_t>(std::stoi(first->substr(prefix.size())));

  NetClient a, b;
  ASSERT_TRUE(a.Init());
  ASSERT_TRUE(b.Init());
  ASSERT_TRUE(a.Connect("127.0.0.1", "Ann", port));
  ASSERT_TRUE(Connected(a));
  auto idA = Next(a, NetMessageType::kOwnId);
  ASSERT_TRUE(idA);
  ASSERT_TRUE(a.Send(EncodeHello(), true));
  ASSERT_TRUE(a.Send(EncodeNewCharacter("NPC", "Terrorist", 0), true));

  // B joins later and still learns of A's character.
  ASSERT_TRUE(b.Connect("localhost", "Ben", port));
  ASSERT_TRUE(Connected(b));
  auto idB = Next(b, NetMessageType::kOwnId);
  ASSERT_TRUE(idB);
  EXPECT_NE(idA->id, idB->id);
  auto seen = Next(b, NetMessageType::kNewCharacter);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->id, idA->id);
  EXPECT_EQ(seen->text, "NPC");
  EXPECT_EQ(seen->name, "Terrorist");
  auto joined = Next(a, NetMessageType::kChatText);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->text, "Player " + std::to_string(idB->id) + " joined");

  // Movement goes out unguaranteed: send a few until one arrives. Whatever id
  // A puts in, the server tells B that it is A's.
  std::optional<NetMessage> move;
  for (int i = 0; i < 20 && !move; ++i) {
    ASSERT_TRUE(a.Send(EncodeMovement(999, {1, 2, 3}, {4, 5, 6}, 0.75f), false));
    for (int j = 0; j < 20 && !move; ++j) {
      Bytes raw;
      if (b.PopMessage(raw)) {
        auto m = DecodeNetMessage(raw);
        if (m && m->type == NetMessageType::kMovement) move = m;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
  ASSERT_TRUE(move);
  EXPECT_EQ(move->id, idA->id);
  EXPECT_EQ(move->position.y, 2);
  EXPECT_EQ(move->velocity.z, 6);
  EXPECT_EQ(move->yaw, 0.75f);

  // Malformed messages are dropped and the server goes on; a burst of them is
  // one line, then the count of the rest when the player leaves.
  Bytes broken = EncodeNewCharacter("NPC", "x", 0);
  broken.resize(100);
  broken[4] = 100;
  broken[5] = 0;
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(a.Send(broken, true));

  a.Close();
  auto left = Next(b, NetMessageType::kCharacterLeft);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->id, idA->id);

  b.Close();
  std::string log;
  for (auto line = server.ReadLine(); line && line->find("player " + std::to_string(idB->id) +
                                                          " left") == std::string::npos;
       line = server.ReadLine())
    log += *line + "\n";
  EXPECT_NE(log.find("dropped a malformed message from player " + std::to_string(idA->id)),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("dropped 49 malformed messages from player " + std::to_string(idA->id)),
            std::string::npos)
      << log;
  EXPECT_EQ(server.Stop(), 0);
}

TEST(GameServer, RefusesBadArguments) {
  ProgramResult r = RunProgram(DistProgram("gameserver"), {"--port", "70000"});
  EXPECT_EQ(r.exitCode, 2);
  r = RunProgram(DistProgram("gameserver"), {"--address", "everywhere", "--seconds", "1"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("no IPv4 address"), std::string::npos) << r.err;
  r = RunProgram(DistProgram("gameserver"), {"--frobnicate"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("usage: gameserver"), std::string::npos) << r.err;
}

}  // namespace
