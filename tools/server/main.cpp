// A small game server for trying the network game: players join, each gets an
// id, and their characters and movement are relayed to everybody else.
//   gameserver [--address A] [--port N] [--max-players N] [--seconds N]
// --address takes one local IPv4 address (127.0.0.1: this machine only; the
// default is every interface); --port (6000 by default) 0 lets the system
// choose (the line "listening on UDP port N" says which); --max-players
// (default 16) refuses players beyond it; --seconds ends the server after that
// long.
#include <enet/enet.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "game_server.h"
#include "net/net_client.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void OnSignal(int) { stopRequested = 1; }

// The server's decisions carried out over ENet.
class EnetOutput : public ServerOutput {
 public:
  void Send(Connection to, std::span<const uint8_t> m, bool guaranteed) override {
    ENetPacket* packet =
        enet_packet_create(m.data(), m.size(), guaranteed ? ENET_PACKET_FLAG_RELIABLE : 0);
    const uint8_t channel =
        guaranteed ? NetClient::kGuaranteedChannel : NetClient::kUnguaranteedChannel;
    if (packet && enet_peer_send(Peer(to), channel, packet) != 0 && packet->referenceCount == 0)
      enet_packet_destroy(packet);
  }
  void Cut(Connection c) override { enet_peer_disconnect_now(Peer(c), 0); }
  void Log(std::string_view line) override {
    std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
  }

  static ENetPeer* Peer(Connection c) { return reinterpret_cast<ENetPeer*>(c); }
  static Connection Of(ENetPeer* peer) { return reinterpret_cast<Connection>(peer); }
};

void Handle(GameServer& server, EnetOutput& output, const ENetEvent& event) {
  const Connection c = EnetOutput::Of(event.peer);
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
      if (event.data != NetClient::kApplicationId) {
        output.Log("refused a connection from another program");
        enet_peer_disconnect_now(event.peer, 0);
      } else if (!server.Join(c, enet_time_get())) {
        enet_peer_disconnect_now(event.peer, 0);
      }
      break;
    case ENET_EVENT_TYPE_RECEIVE:
      server.Receive(c, {event.packet->data, event.packet->dataLength}, enet_time_get());
      enet_packet_destroy(event.packet);
      break;
    case ENET_EVENT_TYPE_DISCONNECT: server.Leave(c); break;
    case ENET_EVENT_TYPE_NONE: break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  long port = NetClient::kServerPort;
  long seconds = 0;
  long maxPlayers = 16;
  const char* bindAddress = nullptr;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--address") == 0 && hasValue) {
      bindAddress = argv[++i];
    } else if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
      port = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--max-players") == 0 && hasValue) {
      maxPlayers = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
      seconds = std::strtol(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr,
                   "usage: gameserver [--address A] [--port N] [--max-players N] [--seconds N]\n");
      return 2;
    }
  }
  if (port < 0 || port > 65535 || seconds < 0 || maxPlayers < 1 ||
      maxPlayers >= ENET_PROTOCOL_MAXIMUM_PEER_ID) {
    std::fprintf(stderr,
                 "gameserver: the port must be 0..65535, the players 1..4094 and the seconds "
                 "not negative\n");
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
  // One slot more than the players, so that one too many hears that the server
  // is full instead of getting no answer.
  ENetHost* host =
      enet_host_create(&address, static_cast<size_t>(maxPlayers) + 1, NetClient::kChannels, 0, 0);
  if (!host) {
    std::fprintf(stderr, "gameserver: cannot listen on UDP port %ld\n", port);
    enet_deinitialize();
    return 1;
  }
  ENetAddress bound{};
  enet_socket_get_address(host->socket, &bound);
  // No message is larger than 1024 bytes: ENet need not gather more for one.
  host->maximumPacketSize = 4 * net_layout::kMaxMessageSize;
  std::printf("listening on UDP port %u\n", static_cast<unsigned>(bound.port));

  {
    EnetOutput output;
    ServerLimits limits;
    limits.maxPlayers = static_cast<size_t>(maxPlayers);
    GameServer server(limits, output);
    const enet_uint32 end = enet_time_get() + static_cast<enet_uint32>(seconds * 1000);
    while (!stopRequested && (seconds == 0 || static_cast<int32_t>(end - enet_time_get()) > 0)) {
      ENetEvent event;
      if (enet_host_service(host, &event, 50) > 0) {
        Handle(server, output, event);
        while (enet_host_check_events(host, &event) > 0) Handle(server, output, event);
      }
    }
  }
  enet_host_flush(host);
  enet_host_destroy(host);
  enet_deinitialize();
  std::printf("stopped\n");
  return 0;
}
