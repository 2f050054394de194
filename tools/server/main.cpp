// A small game server for trying the network game: players join, each gets an
// id, and their characters and movement are relayed to everybody else.
//   gameserver [--address A] [--port N] [--seconds N]
// --address takes one local IPv4 address (127.0.0.1: this machine only; the
// default is every interface); --port 0 lets the system choose (the line
// "listening on UDP port N" says which); --seconds ends the server after that
// long.
#include <enet/enet.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "net/net_client.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void OnSignal(int) { stopRequested = 1; }

// The highest id a movement message can carry.
constexpr int kMaxId = 32767;
constexpr size_t kMaxPlayers = 32;

struct Player {
  int id = 0;
  bool announced = false;  // has sent its new character
  std::string kind, name;
  // Malformed messages not yet in the log, and when the last line about them was written.
  int malformed = 0;
  bool malformedLogged = false;
  uint32_t malformedLoggedAt = 0;
};

// One line per offending player per second at most, with the count, so that
// a flood of bad messages cannot flood the log.
constexpr uint32_t kMalformedLogIntervalMs = 1000;

void LogMalformed(const Player& p) {
  if (p.malformed == 1)
    std::printf("dropped a malformed message from player %d\n", p.id);
  else
    std::printf("dropped %d malformed messages from player %d\n", p.malformed, p.id);
}

void CountMalformed(Player& p) {
  ++p.malformed;
  const uint32_t now = enet_time_get();
  if (p.malformedLogged && now - p.malformedLoggedAt < kMalformedLogIntervalMs) return;
  LogMalformed(p);
  p.malformed = 0;
  p.malformedLogged = true;
  p.malformedLoggedAt = now;
}

class GameServer {
 public:
  explicit GameServer(ENetHost* host) : host(host) {}

  void Handle(const ENetEvent& event) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: Join(event.peer, event.data); break;
      case ENET_EVENT_TYPE_RECEIVE:
        Receive(event.peer, {event.packet->data, event.packet->dataLength});
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT: Leave(event.peer); break;
      case ENET_EVENT_TYPE_NONE: break;
    }
  }

 private:
  void Join(ENetPeer* peer, uint32_t data) {
    if (data != NetClient::kApplicationId) {
      std::printf("refused a connection from another program\n");
      enet_peer_disconnect_now(peer, 0);
      return;
    }
    int id = FreeId();
    if (id == 0) {
      std::printf("refused a player: no free id\n");
      enet_peer_disconnect_now(peer, 0);
      return;
    }
    players[peer] = Player{};
    players[peer].id = id;
    std::printf("player %d joined\n", id);
    SendTo(peer, EncodeOwnId(id), true);
    // What the newcomer has missed.
    for (const auto& [other, p] : players)
      if (other != peer && p.announced) SendTo(peer, EncodeNewCharacter(p.kind, p.name, p.id), true);
    SendToOthers(peer, EncodeChatText("Player " + std::to_string(id) + " joined"), true);
  }

  void Receive(ENetPeer* peer, std::span<const uint8_t> data) {
    auto it = players.find(peer);
    if (it == players.end()) return;
    Player& p = it->second;
    std::optional<NetMessage> m = DecodeNetMessage(data);
    if (!m) {
      CountMalformed(p);
      return;
    }
    switch (m->type) {
      case NetMessageType::kNewCharacter:
        p.announced = true;
        p.kind = m->text;
        p.name = m->name;
        std::printf("player %d is a \"%s\" called \"%s\"\n", p.id, p.kind.c_str(), p.name.c_str());
        SendToOthers(peer, EncodeNewCharacter(p.kind, p.name, p.id), true);
        break;
      case NetMessageType::kMovement:
        SendToOthers(peer,
                     EncodeMovement(static_cast<int16_t>(p.id), m->position, m->velocity, m->yaw),
                     false);
        break;
      default:
        break;  // hello and anything else: nothing to relay
    }
  }

  void Leave(ENetPeer* peer) {
    auto it = players.find(peer);
    if (it == players.end()) return;
    const Player p = it->second;
    players.erase(it);
    if (p.malformed > 0) LogMalformed(p);
    std::printf("player %d left\n", p.id);
    if (p.announced) SendToOthers(nullptr, EncodeCharacterLeft(p.id), true);
    SendToOthers(nullptr, EncodeChatText("Player " + std::to_string(p.id) + " left"), true);
  }

  int FreeId() {
    for (int tries = 0; tries < kMaxId; ++tries) {
      nextId = nextId % kMaxId + 1;
      bool used = false;
      for (const auto& [peer, p] : players) used = used || p.id == nextId;
      if (!used) return nextId;
    }
    return 0;
  }

  void SendTo(ENetPeer* peer, const std::vector<uint8_t>& m, bool guaranteed) {
    ENetPacket* packet =
        enet_packet_create(m.data(), m.size(), guaranteed ? ENET_PACKET_FLAG_RELIABLE : 0);
    const uint8_t channel =
        guaranteed ? NetClient::kGuaranteedChannel : NetClient::kUnguaranteedChannel;
    if (packet && enet_peer_send(peer, channel, packet) != 0 && packet->referenceCount == 0)
      enet_packet_destroy(packet);
  }

  void SendToOthers(ENetPeer* except, const std::vector<uint8_t>& m, bool guaranteed) {
    for (const auto& [peer, p] : players)
      if (peer != except) SendTo(peer, m, guaranteed);
  }

  ENetHost* host;
  std::map<ENetPeer*, Player> players;
  int nextId = 0;
};

}  // namespace

int main(int argc, char** argv) {
  long port = NetClient::kServerPort;
  long seconds = 0;
  const char* bindAddress = nullptr;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--address") == 0 && hasValue) {
      bindAddress = argv[++i];
    } else if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
      port = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
      seconds = std::strtol(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: gameserver [--address A] [--port N] [--seconds N]\n");
      return 2;
    }
  }
  if (port < 0 || port > 65535 || seconds < 0) {
    std::fprintf(stderr, "gameserver: the port must be 0..65535 and the seconds not negative\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  if (enet_initialize() != 0) {
    std::fprintf(stderr, "gameserver: cannot start ENet\n");
    return 1;
  }
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  if (bindAddress && enet_address_set_host_ip(&address, bindAddress) != 0) {
    std::fprintf(stderr, "gameserver: \"%s\" is no IPv4 address\n", bindAddress);
    enet_deinitialize();
    return 2;
  }
  address.port = static_cast<enet_uint16>(port);
  ENetHost* host = enet_host_create(&address, kMaxPlayers, NetClient::kChannels, 0, 0);
  if (!host) {
    std::fprintf(stderr, "gameserver: cannot listen on UDP port %ld\n", port);
    enet_deinitialize();
    return 1;
  }
  ENetAddress bound{};
  enet_socket_get_address(host->socket, &bound);
  std::printf("listening on UDP port %u\n", static_cast<unsigned>(bound.port));

  {
    GameServer server(host);
    const enet_uint32 end = enet_time_get() + static_cast<enet_uint32>(seconds * 1000);
    while (!stopRequested && (seconds == 0 || static_cast<int32_t>(end - enet_time_get()) > 0)) {
      ENetEvent event;
      if (enet_host_service(host, &event, 50) > 0) {
        server.Handle(event);
        while (enet_host_check_events(host, &event) > 0) server.Handle(event);
      }
    }
  }
  enet_host_flush(host);
  enet_host_destroy(host);
  enet_deinitialize();
  std::printf("stopped\n");
  return 0;
}
