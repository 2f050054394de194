/*
 * Runs two loopback servers for tests. The game server has a thread of its own that services ENet,
 * stores what arrives under a mutex and wakes the test's waiting calls through one condition
 * variable. The chat server has no thread: its calls work directly on blocking sockets, with poll
 * bounding the waits to accept and read. There Accept must succeed before anything is sent or
 * read.
 */
#include "support/net_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono;

// Above 0 means ready, 0 that the time ran out, below 0 an error.
int PollOne(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  return poll(&p, 1, timeoutMs);
}

}  // namespace

TestGameServer::TestGameServer() {
  enet_initialize();
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  // Port 0 lets the system choose, so the real number has to be read back from the socket below.
  address.port = 0;
  host = enet_host_create(&address, 4, 2, 0, 0);
  // Without a host no thread starts and the port stays 0; the destructor checks for both.
  if (!host) return;
  ENetAddress bound{};
  enet_socket_get_address(host->socket, &bound);
  port = bound.port;
  thread = std::thread([this] { Run(); });
}

TestGameServer::~TestGameServer() {
  {
    // The lock must be released before the join, because Run needs it to see the flag. The host is
    // destroyed after the join, when Run can no longer touch it.
    std::lock_guard l(lock);
    stopping = true;
  }
  if (thread.joinable()) thread.join();
  if (host) enet_host_destroy(host);
  enet_deinitialize();
}

void TestGameServer::Run() {
  for (;;) {
    std::unique_lock l(lock);
    if (stopping) return;
    ENetEvent event;
    // An ENet host is not made for use by several threads at once, so it is serviced under the
    // lock. The zero timeout keeps that short, and the wait below happens unlocked to let the
    // test's calls in.
    while (enet_host_service(host, &event, 0) > 0) {
      switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
          client = event.peer;
          connectData = event.data;
          disconnected = false;
          break;
        case ENET_EVENT_TYPE_RECEIVE:
          received.emplace_back(event.packet->data, event.packet->data + event.packet->dataLength);
          enet_packet_destroy(event.packet);
          break;
        case ENET_EVENT_TYPE_DISCONNECT:
          // An older peer may leave after a newer one has connected; the newer one then stays the
          // client.
          if (event.peer == client) client = nullptr;
          disconnected = true;
          break;
        case ENET_EVENT_TYPE_NONE:
          break;
      }
      changed.notify_all();
    }
    l.unlock();
    enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
    enet_socket_wait(host->socket, &wait, 2);
  }
}

std::optional<uint32_t> TestGameServer::WaitForClient(int timeoutMs) {
  std::unique_lock l(lock);
  changed.wait_for(l, milliseconds(timeoutMs), [&] { return client != nullptr; });
  if (!client) return std::nullopt;
  return connectData;
}

bool TestGameServer::WaitForDisconnect(int timeoutMs) {
  std::unique_lock l(lock);
  return changed.wait_for(l, milliseconds(timeoutMs), [&] { return disconnected; });
}

bool TestGameServer::Send(const std::vector<uint8_t>& bytes, bool reliable) {
  std::lock_guard l(lock);
  if (!client) return false;
  ENetPacket* packet =
      enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  // Reliable packets use channel 0, others channel 1. ENet takes over the packet when the send
  // succeeds; after a failure it must be destroyed here.
  if (enet_peer_send(client, reliable ? 0 : 1, packet) != 0) {
    enet_packet_destroy(packet);
    return false;
  }
  // Sends at once instead of at Run's next round.
  enet_host_flush(host);
  return true;
}

std::optional<std::vector<uint8_t>> TestGameServer::Receive(int timeoutMs) {
  std::unique_lock l(lock);
  if (!changed.wait_for(l, milliseconds(timeoutMs), [&] { return !received.empty(); }))
    return std::nullopt;
  std::vector<uint8_t> packet = std::move(received.front());
  received.pop_front();
  return packet;
}

void TestGameServer::DisconnectClient() {
  std::lock_guard l(lock);
  // This just starts the disconnection. client stays set until Run receives the event, which
  // WaitForDisconnect waits for.
  if (client) enet_peer_disconnect(client, 0);
  enet_host_flush(host);
}

TestChatServer::TestChatServer() {
  listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  port = ntohs(address.sin_port);
}

TestChatServer::~TestChatServer() {
  CloseClient();
  if (listener >= 0) close(listener);
}

bool TestChatServer::Accept(int timeoutMs) {
  if (PollOne(listener, POLLIN, timeoutMs) <= 0) return false;
  client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  return client >= 0;
}

void TestChatServer::ShrinkReceiveBuffer() {
  int size = 4096;
  setsockopt(client, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

bool TestChatServer::Send(std::string_view bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed connection into
    // an error return instead of a SIGPIPE that would end the test program.
    ssize_t n = send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string TestChatServer::Read(size_t count, int timeoutMs) {
  std::string out;
  // One deadline covers all the pieces, so data that trickles in cannot stretch the wait.
  const auto end = steady_clock::now() + milliseconds(timeoutMs);
  while (out.size() < count) {
    int left = static_cast<int>(duration_cast<milliseconds>(end - steady_clock::now()).count());
    if (left <= 0 || PollOne(client, POLLIN, left) <= 0) break;
    char buffer[4096];
    // Never takes more than is still wanted; the rest stays in the socket for the next Read.
    ssize_t n = recv(client, buffer, std::min(sizeof buffer, count - out.size()), 0);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

std::string TestChatServer::ReadFor(int milliseconds) {
  // The count is a ceiling of 1 MiB, so the call normally lasts the full time unless the client
  // closes.
  return Read(1 << 20, milliseconds);
}

void TestChatServer::CloseClient() {
  if (client >= 0) close(client);
  // Marks the descriptor as gone, so that a second call or the destructor does not close a number
  // that has been reused.
  client = -1;
}

void TestChatServer::ResetClient() {
  // A zero linger time makes close send a reset instead of the orderly end.
  linger abort{1, 0};
  if (client >= 0) setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  CloseClient();
}
