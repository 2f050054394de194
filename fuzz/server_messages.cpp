// The game server's rules under any traffic: a few connections join, leave
// and send any bytes at any pace. Whatever they send, every message the server
// sends goes to a connection that is in the game, has a layout the game
// accepts, is one a server may send, and carries an id the server gave.
#include <cstdint>
#include <set>
#include <span>

#include "game_server.h"
#include "net/net_client.h"

namespace {

class CheckedOutput : public ServerOutput {
 public:
  void Send(Connection to, std::span<const uint8_t> message, bool) override {
    if (!inGame.count(to)) __builtin_trap();
    if (AcceptedMessageSize(message) != message.size()) __builtin_trap();
    std::optional<NetMessage> m = DecodeNetMessage(message);
    if (!m) __builtin_trap();
    switch (m->type) {
      case NetMessageType::kNewCharacter:
        if (m->text != "avatar") __builtin_trap();
        [[fallthrough]];
      case NetMessageType::kCharacterLeft:
      case NetMessageType::kMovement:
      case NetMessageType::kOwnId:
        if (m->id < 1 || m->id > GameServer::kMaxId) __builtin_trap();
        break;
      case NetMessageType::kChatText: break;
      case NetMessageType::kHello:
      case NetMessageType::kPlayerName: __builtin_trap();
    }
  }
  void Cut(Connection c) override {
    if (!inGame.erase(c)) __builtin_trap();
  }
  void Log(std::string_view) override {}

  std::set<Connection> inGame;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckedOutput output;
  ServerLimits limits;
  limits.maxPlayers = 3;
  GameServer server(limits, output);
  uint32_t now = 0;
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t op = data[at];
    const Connection c = 1 + (data[at + 1] % 5);
    at += 2;
    switch (op % 4) {
      case 0:
        // In the game already while it joins: the server greets it in Join.
        if (output.inGame.insert(c).second && !server.Join(c, now)) output.inGame.erase(c);
        break;
      case 1:
        server.Leave(c);
        output.inGame.erase(c);
        break;
      case 2: {
        const size_t n = std::min<size_t>(size - at, static_cast<size_t>(op >> 2) * 24);
        server.Receive(c, {data + at, n}, now);
        at += n;
        break;
      }
      case 3: now += static_cast<uint32_t>(op >> 2) * 16; break;
    }
    if (server.PlayerCount() != output.inGame.size()) __builtin_trap();
  }
  return 0;
}
