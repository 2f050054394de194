/*
 * Encodes and decodes the game's messages and carries them over one ENet host shared by two
 * threads. The network thread services the host, checks arriving packets and queues them with
 * status news; the caller's side connects, sends and takes from those queues. hostLock guards the
 * host and peer, queueLock the queues and drop flags. Where both are needed hostLock is taken
 * first, and taking them the other way round could deadlock. Init must come before Connect, and
 * Shutdown joins the thread before it destroys the host.
 */
#include "net/net_client.h"

#include <enet/enet.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "net/net_address.h"

namespace {

using namespace net_layout;

// Writes the low byte first whatever the machine's own byte order: 301 becomes 2D 01 00 00 in
// hexadecimal. The caller makes sure that four bytes fit at offset.
void PutU32(std::vector<uint8_t>& m, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) m[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutI32(std::vector<uint8_t>& m, size_t offset, int32_t v) {
  PutU32(m, offset, static_cast<uint32_t>(v));
}

void PutFloat(std::vector<uint8_t>& m, size_t offset, float v) {
  uint32_t bits;
  // Copying the bits keeps the float exact and avoids reading it through a pointer of another
  // type.
  std::memcpy(&bits, &v, sizeof bits);
  PutU32(m, offset, bits);
}

// Copies at most size - 1 bytes so that the field keeps its terminator.
void PutText(std::vector<uint8_t>& m, size_t offset, size_t size, std::string_view text) {
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(m.data() + offset, text.data(), n);
}

std::vector<uint8_t> Header(NetMessageType type, size_t size) {
  // The zero fill supplies the terminators that PutText leaves out and clears the bytes no field
  // covers.
  std::vector<uint8_t> m(size, 0);
  PutI32(m, 0, static_cast<int32_t>(type));
  PutI32(m, 4, static_cast<int32_t>(size));
  return m;
}

uint32_t GetU32(std::span<const uint8_t> d, size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(d[offset + i]) << (8 * i);
  return v;
}

int32_t GetI32(std::span<const uint8_t> d, size_t offset) {
  return static_cast<int32_t>(GetU32(d, offset));
}

float GetFloat(std::span<const uint8_t> d, size_t offset) {
  uint32_t bits = GetU32(d, offset);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The NUL-terminated text in d[offset, offset + size), control characters
// shown as blanks; nothing when the terminator is missing.
std::optional<std::string> GetText(std::span<const uint8_t> d, size_t offset, size_t size) {
  std::string text;
  // The indexing is unchecked, so callers first make sure that the whole field lies inside d.
  for (size_t i = offset; i < offset + size; ++i) {
    char c = static_cast<char>(d[i]);
    if (c == '\0') return text;
    const auto u = static_cast<unsigned char>(c);
    text += u < 32 || u == 127 ? ' ' : c;
  }
  return std::nullopt;
}

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The client whose host the network thread is servicing: ENet's intercept
// callback knows only the host.
thread_local const NetClient* servicing = nullptr;

}  // namespace

size_t AcceptedMessageSize(std::span<const uint8_t> data) {
  if (data.size() < kHeaderSize) return 0;
  const int32_t size = GetI32(data, 4);
  // Compared as signed numbers, so a negative size is turned away here before the cast could make
  // it huge.
  if (size < static_cast<int32_t>(kHeaderSize) || size > static_cast<int32_t>(kMaxMessageSize))
    return 0;
  if (static_cast<size_t>(size) > data.size()) return 0;
  return static_cast<size_t>(size);
}

std::optional<NetMessage> DecodeNetMessage(std::span<const uint8_t> data) {
  const size_t size = AcceptedMessageSize(data);
  if (size == 0) return std::nullopt;
  // Bytes after the declared size are cut off, so the fields below are checked against the message
  // and not the buffer.
  data = data.first(size);
  NetMessage m;
  m.type = static_cast<NetMessageType>(GetI32(data, 0));
  switch (m.type) {
    case NetMessageType::kChatText: {
      auto text = GetText(data, kHeaderSize, size - kHeaderSize);
      // A chat message of just the 8 header bytes fails here too, since it has no room for a
      // terminator.
      if (!text) return std::nullopt;
      m.text = std::move(*text);
      return m;
    }
    case NetMessageType::kHello:
      return m;
    case NetMessageType::kNewCharacter: {
      // Only a minimum: a longer message is accepted and its extra bytes are ignored. The fields
      // run 40 to 167, 168 to 295 and 296 to 299.
      if (size < kNewCharacterSize) return std::nullopt;
      auto kind = GetText(data, kKindOffset, kTextFieldSize);
      auto name = GetText(data, kNameOffset, kTextFieldSize);
      if (!kind || !name) return std::nullopt;
      m.text = std::move(*kind);
      m.name = std::move(*name);
      m.id = GetI32(data, kCharacterIdOffset);
      return m;
    }
    case NetMessageType::kCharacterLeft:
    case NetMessageType::kOwnId:
      if (size < kOwnIdSize) return std::nullopt;
      m.id = GetI32(data, kHeaderSize);
      return m;
    case NetMessageType::kMovement: {
      if (size < kMovementSize) return std::nullopt;
      // The cast to int16_t restores the sign before widening: bytes FE FF make 65534, which
      // becomes -2.
      m.id = static_cast<int16_t>(static_cast<uint16_t>(data[8] | data[9] << 8));
      m.position = {GetFloat(data, 10), GetFloat(data, 14), GetFloat(data, 18)};
      m.velocity = {GetFloat(data, 22), GetFloat(data, 26), GetFloat(data, 30)};
      m.yaw = GetFloat(data, 34);
      // One infinity or NaN rejects the whole message, so users of the decoded movement need not
      // test for them.
      if (!Finite(m.position) || !Finite(m.velocity) || !std::isfinite(m.yaw)) return std::nullopt;
      return m;
    }
    case NetMessageType::kPlayerName: {
      if (size < kPlayerNameSize) return std::nullopt;
      auto name = GetText(data, kHeaderSize, kPlayerNameField);
      if (!name) return std::nullopt;
      m.name = std::move(*name);
      return m;
    }
  }
  // Unknown types end up here, as the switch has no default.
  return std::nullopt;
}

std::vector<uint8_t> EncodeChatText(std::string_view text) {
  // Stops at the first NUL, or at 1024 - 8 - 1 = 1015 bytes, which leaves room for the header and
  // terminator. Without a NUL, find gives npos and the limit wins.
  text = text.substr(0, std::min(text.find('\0'), kMaxMessageSize - kHeaderSize - 1));
  std::vector<uint8_t> m = Header(NetMessageType::kChatText, kHeaderSize + text.size() + 1);
  std::memcpy(m.data() + kHeaderSize, text.data(), text.size());
  return m;
}

std::vector<uint8_t> EncodeHello() { return Header(NetMessageType::kHello, kHelloSize); }

std::vector<uint8_t> EncodeNewCharacter(std::string_view kind, std::string_view name, int32_t id) {
  std::vector<uint8_t> m = Header(NetMessageType::kNewCharacter, kNewCharacterSize);
  PutText(m, kKindOffset, kTextFieldSize, kind);
  PutText(m, kNameOffset, kTextFieldSize, name);
  PutI32(m, kCharacterIdOffset, id);
  return m;
}

std::vector<uint8_t> EncodeCharacterLeft(int32_t id) {
  std::vector<uint8_t> m = Header(NetMessageType::kCharacterLeft, kCharacterLeftSize);
  PutI32(m, kHeaderSize, id);
  return m;
}

std::vector<uint8_t> EncodeMovement(int16_t id, Vec3 position, Vec3 velocity, float yaw) {
  // The fields end at byte 38; the other 8 of the 46 stay zero. The offsets must match those in
  // DecodeNetMessage.
  std::vector<uint8_t> m = Header(NetMessageType::kMovement, kMovementSize);
  const auto bits = static_cast<uint16_t>(id);
  m[8] = static_cast<uint8_t>(bits);
  m[9] = static_cast<uint8_t>(bits >> 8);
  PutFloat(m, 10, position.x);
  PutFloat(m, 14, position.y);
  PutFloat(m, 18, position.z);
  PutFloat(m, 22, velocity.x);
  PutFloat(m, 26, velocity.y);
  PutFloat(m, 30, velocity.z);
  PutFloat(m, 34, yaw);
  return m;
}

std::vector<uint8_t> EncodeOwnId(int32_t id) {
  std::vector<uint8_t> m = Header(NetMessageType::kOwnId, kOwnIdSize);
  PutI32(m, kHeaderSize, id);
  return m;
}

std::vector<uint8_t> EncodePlayerName(std::string_view name) {
  std::vector<uint8_t> m = Header(NetMessageType::kPlayerName, kPlayerNameSize);
  // Keeps at most 31 bytes of the name; the last byte of the field stays zero as its terminator.
  PutText(m, kHeaderSize, kPlayerNameField, name);
  return m;
}

NetClient::~NetClient() { Shutdown(); }

bool NetClient::Init() {
  // A second call must not create another host or assign over the running thread, which would end
  // the program.
  if (state.load() != kNotInitialised) return true;
  if (enet_initialize() != 0) return false;
  // Room for connections still winding down after Close.
  host = enet_host_create(nullptr, kPeerSlots, kChannels, 0, 0);
  if (!host) {
    enet_deinitialize();
    return false;
  }
  host->intercept = Intercept;
  // Caps the packets ENet will accept at 4096 bytes, which also bounds what it sets aside to
  // reassemble fragments.
  host->maximumPacketSize = 4 * kMaxMessageSize;
  // Shutdown leaves this true, and a new thread would then stop at once.
  stopping = false;
  state = kInitialised;
  // Started last, because Run uses the host and its callback straight away.
  networkThread = std::thread([this] { Run(); });
  return true;
}

bool NetClient::Connect(const std::string& hostName, const std::string& name, uint16_t port) {
  if (state.load() == kNotInitialised) return false;
  ENetAddress address{};
  // The name is looked up before hostLock is taken, since a slow lookup would otherwise hold up
  // the network thread.
  if (enet_address_set_host_ip(&address, ResolveIpv4(hostName).c_str()) != 0) return false;
  address.port = port;
  std::lock_guard lock(hostLock);
  DropPeer();
  playerName = name;
  // Intercept lets through only this address and port, so they must be in place before the server
  // can answer.
  serverHost = address.host;
  serverPort = address.port;
  {
    std::lock_guard queued(queueLock);
    dropped = dropNoticed = false;
  }
  peer = enet_host_connect(host, &address, kChannels, kApplicationId);
  if (!peer) {
    state = kInitialised;
    return false;
  }
  // A server that has gone quiet is given up after seconds, not half a minute;
  // an unanswered connect by the network thread's own clock, first.
  enet_peer_timeout(peer, 0, 2 * kConnectTimeoutMs, 3 * kConnectTimeoutMs);
  // Starting point for the connect deadline in Run, on the same ENet clock.
  connectStarted = enet_time_get();
  enet_host_flush(host);
  // The network thread cannot handle an answer before this is set, because hostLock is still held.
  state = kConnecting;
  return true;
}

bool NetClient::Send(std::span<const uint8_t> message, bool guaranteed) {
  if (state.load() != kConnected || message.size() < kHeaderSize) return false;
  const int32_t size = GetI32(message, 4);
  // A size field of zero counts as sent, though nothing goes out.
  if (size == 0) return true;
  if (size < 0 || static_cast<size_t>(size) > message.size()) return false;
  std::lock_guard lock(hostLock);
  // The network thread may have lost the peer between the state test and the lock.
  if (!peer) return false;
  ENetPacket* packet = enet_packet_create(message.data(), static_cast<size_t>(size),
                                          guaranteed ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!packet) return false;
  if (enet_peer_send(peer, guaranteed ? kGuaranteedChannel : kUnguaranteedChannel, packet) != 0) {
    // ENet owns the packet only once it is queued. After a failure it is freed here, unless queued
    // commands still refer to it.
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
    return false;
  }
  enet_host_flush(host);
  return true;
}

bool NetClient::PopMessage(std::vector<uint8_t>& message) {
  std::lock_guard lock(queueLock);
  if (movement.empty() && others.empty()) return false;
  // Merges the two queues by arrival number: movement 3 and 5 with other message 4 comes out as 3,
  // 4, 5.
  const bool takeMovement =
      others.empty() || (!movement.empty() && movement.front().order < others.front().order);
  std::deque<Queued>& from = takeMovement ? movement : others;
  message = std::move(from.front().bytes);
  from.pop_front();
  // The bytes have been moved into message by now, so the size must be read from there.
  queuedBytes -= message.size();
  return true;
}

std::optional<NetStatus> NetClient::TakeStatus() {
  std::lock_guard lock(queueLock);
  if (news.empty()) return std::nullopt;
  NetStatus s = news.front();
  news.pop_front();
  return s;
}

bool NetClient::TakeDropNotice() {
  std::lock_guard lock(queueLock);
  // Both flags are cleared by Connect, so later drops on the same connection give no second
  // notice.
  if (!dropped || dropNoticed) return false;
  dropNoticed = true;
  return true;
}

size_t NetClient::QueuedMessages() const {
  std::lock_guard lock(queueLock);
  return movement.size() + others.size();
}

size_t NetClient::QueuedBytes() const {
  std::lock_guard lock(queueLock);
  return queuedBytes;
}

std::string NetClient::ServerAddress() const {
  std::lock_guard lock(hostLock);
  ENetAddress address{serverHost, serverPort};
  char text[64] = {};
  enet_address_get_host_ip(&address, text, sizeof text);
  return std::string(text) + ":" + std::to_string(serverPort);
}

uint16_t NetClient::LocalPort() const {
  std::lock_guard lock(hostLock);
  if (!host) return 0;
  ENetAddress bound{};
  // The host was created without an address, so the system chose the port and only the socket
  // knows it.
  enet_socket_get_address(host->socket, &bound);
  return bound.port;
}

void NetClient::Close() {
  if (state.load() == kNotInitialised) return;
  std::lock_guard lock(hostLock);
  // What was sent still arrives before the server hears of the leave; the
  // network thread finishes the leave with the forgotten peer.
  if (peer) enet_peer_disconnect_later(peer, 0);
  // Later events of the old peer no longer match, so a deliberate leave is not reported as a lost
  // connection.
  peer = nullptr;
  enet_host_flush(host);
  state = kInitialised;
}

void NetClient::Shutdown() {
  if (state.load() == kNotInitialised) return;
  stopping = true;
  // Joined without holding hostLock: Run needs that lock to finish its pass, and waiting for it
  // with the lock held would deadlock.
  if (networkThread.joinable()) networkThread.join();
  {
    std::lock_guard lock(hostLock);
    DropPeer();
    enet_host_flush(host);
    enet_host_destroy(host);
    host = nullptr;
  }
  {
    std::lock_guard lock(queueLock);
    movement.clear();
    others.clear();
    queuedBytes = 0;
    news.clear();
  }
  state = kNotInitialised;
  enet_deinitialize();
}

// The caller holds hostLock. ENet raises no disconnect event for this call, so nothing is reported
// and the pointer must be cleared here.
void NetClient::DropPeer() {
  if (!peer) return;
  enet_peer_disconnect_now(peer, 0);
  peer = nullptr;
}

void NetClient::Enqueue(std::span<const uint8_t> data) {
  const size_t size = AcceptedMessageSize(data);
  if (size == 0) return;
  const bool isMovement = GetI32(data, 0) == static_cast<int32_t>(NetMessageType::kMovement);
  std::lock_guard lock(queueLock);
  auto full = [&] {
    return movement.size() + others.size() >= kQueueMessages || queuedBytes + size > kQueueBytes;
  };
  // Removes only as much movement as the newcomer needs. With 262100 bytes queued and 46 arriving,
  // the 262144 limit is passed; dropping one 46-byte movement makes room.
  while (full() && !movement.empty()) {
    queuedBytes -= movement.front().bytes.size();
    movement.pop_front();
    dropped = true;
  }
  // Only the rest left, and still full: the newcomer goes.
  if (full()) {
    dropped = true;
    return;
  }
  (isMovement ? movement : others)
      .push_back({arrivals++, {data.begin(), data.begin() + static_cast<long>(size)}});
  queuedBytes += size;
}

void NetClient::Report(NetStatus status) {
  std::lock_guard lock(queueLock);
  news.push_back(status);
}

int NetClient::Intercept(_ENetHost* host, _ENetEvent*) {
  // 1: handled here, that is dropped; 0: ENet goes on with it.
  const NetClient* c = servicing;
  // Before the first Connect the port is 0 and everything is dropped. ENet calls this from within
  // Run's service call, so hostLock already protects these fields.
  const bool fromServer = c && c->serverPort != 0 && host->receivedAddress.host == c->serverHost &&
                          host->receivedAddress.port == c->serverPort;
  return fromServer ? 0 : 1;
}

void NetClient::Run() {
  // Set on this thread before any servicing; while it is null, Intercept drops every datagram.
  servicing = this;
  while (!stopping.load()) {
    {
      std::lock_guard lock(hostLock);
      ENetEvent event;
      // A timeout of 0 keeps ENet from waiting while hostLock is held.
      while (enet_host_service(host, &event, 0) > 0) {
        switch (event.type) {
          case ENET_EVENT_TYPE_CONNECT:
            // Peers from earlier connections may still raise events; only the current one may
            // change the state or fill the queue.
            if (event.peer == peer) {
              state = kConnected;
              Report(NetStatus::kConnected);
            } else {
              enet_peer_reset(event.peer);
            }
            break;
          case ENET_EVENT_TYPE_RECEIVE:
            if (event.peer == peer) Enqueue({event.packet->data, event.packet->dataLength});
            // Enqueue has copied what it keeps, so the packet is freed whether or not it was
            // queued.
            enet_packet_destroy(event.packet);
            break;
          case ENET_EVENT_TYPE_DISCONNECT:
            // Refused, timed out or ended by the server.
            if (event.peer == peer) {
              peer = nullptr;
              // Unsigned subtraction stays right when ENet's millisecond clock wraps round.
              const bool gaveUp = enet_time_get() - connectStarted >= kConnectTimeoutMs;
              // Must read the state before it is set back below: a session that was up counts as
              // lost, an attempt as unanswered or refused by its age.
              Report(state.load() == kConnected ? NetStatus::kLost
                     : gaveUp                   ? NetStatus::kNoAnswer
                                                : NetStatus::kRefused);
              state = kInitialised;
            }
            break;
          case ENET_EVENT_TYPE_NONE:
            break;
        }
      }
      if (peer && state.load() == kConnecting &&
          enet_time_get() - connectStarted > kConnectTimeoutMs) {
        // A reset raises no event, so the state and the report are handled here.
        enet_peer_reset(peer);
        peer = nullptr;
        state = kInitialised;
        Report(NetStatus::kNoAnswer);
      }
    }
    // Wake for arriving data, or after a few milliseconds for ENet's resends
    // and pings.
    enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
    // Waits without hostLock so that other threads can send meanwhile. The 5 ms limit also bounds
    // how long Shutdown waits for this loop to see stopping, and the host outlives the wait
    // because Shutdown joins first.
    enet_socket_wait(host->socket, &wait, 5);
  }
}
