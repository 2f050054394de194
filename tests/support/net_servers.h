// Servers on the loopback for the network tests: a game server that lets the
// test send and receive raw messages, and a chat server. Every wait is bounded
// (a few seconds); a test that waits in vain fails instead of hanging.
#pragma once

#include <enet/enet.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class TestGameServer {
 public:
  // Listens on 127.0.0.1 on a port the system chooses.
  TestGameServer();
  ~TestGameServer();
  TestGameServer(const TestGameServer&) = delete;
  TestGameServer& operator=(const TestGameServer&) = delete;

  uint16_t Port() const { return port; }
  // Waits for a client; the data it sent with its connection request.
  std::optional<uint32_t> WaitForClient(int timeoutMs = 5000);
  bool WaitForDisconnect(int timeoutMs = 5000);
  // Raw bytes to the client, as they are.
  bool Send(const std::vector<uint8_t>& bytes, bool reliable = true);
  // The next packet the client sent.
  std::optional<std::vector<uint8_t>> Receive(int timeoutMs = 5000);
  void DisconnectClient();

 private:
  void Run();

  ENetHost* host = nullptr;
  uint16_t port = 0;
  std::mutex lock;
  std::condition_variable changed;
  ENetPeer* client = nullptr;
  std::optional<uint32_t> connectData;
  bool disconnected = false;
  std::deque<std::vector<uint8_t>> received;
  bool stopping = false;
  std::thread thread;
};

class TestChatServer {
 public:
  TestChatServer();  // listens on 127.0.0.1 on a port the system chooses
  ~TestChatServer();
  TestChatServer(const TestChatServer&) = delete;
  TestChatServer& operator=(const TestChatServer&) = delete;

  int Port() const { return port; }
  bool Accept(int timeoutMs = 5000);
  bool Send(std::string_view bytes);
  // Exactly count bytes, or what came before the timeout.
  std::string Read(size_t count, int timeoutMs = 5000);
  // What arrives within the time (for checking that nothing more came).
  std::string ReadFor(int milliseconds);
  void CloseClient();
  // Ends the connection with a reset, as a crashed server's system does.
  void ResetClient();
  // Keeps the kernel's receive buffer small, so that a client that sends
  // much to a server that does not read soon blocks.
  void ShrinkReceiveBuffer();

 private:
  int listener = -1;
  int client = -1;
  int port = 0;
};
