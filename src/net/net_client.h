// The game-server connection: the messages the game and its server exchange
// (fixed little-endian layouts), and the client that carries them over ENet.
// A network thread services the connection and queues what arrives; the main
// thread takes the messages each frame. Only the server speaks to the client:
// datagrams from any other address are dropped before ENet sees them, and the
// queue is bounded, so a flood costs old movement, never memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "math/math3d.h"

struct _ENetEvent;
struct _ENetHost;
struct _ENetPeer;

// Every message starts with its type and its whole size (int32 each).
enum class NetMessageType : int32_t {
  kChatText = 1,
  kHello = 2,
  kNewCharacter = 3,
  kCharacterLeft = 4,
  kMovement = 6,
  kOwnId = 7,
  // Ours, after hello: the name the player gave "connect". Servers that do not
  // know it ignore it.
  kPlayerName = 8,
};

namespace net_layout {
constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxMessageSize = 1024;
constexpr size_t kHelloSize = 8;
constexpr size_t kNewCharacterSize = 301;
constexpr size_t kCharacterLeftSize = 12;
constexpr size_t kMovementSize = 46;
constexpr size_t kOwnIdSize = 12;
constexpr size_t kPlayerNameSize = 40;
// The player name: NUL-terminated, at most 31 characters.
constexpr size_t kPlayerNameField = 32;
// The new-character message's text fields (NUL-terminated, 128 bytes each).
constexpr size_t kKindOffset = 40;
constexpr size_t kNameOffset = 168;
constexpr size_t kTextFieldSize = 128;
constexpr size_t kCharacterIdOffset = 296;
}  // namespace net_layout

// One received message, checked and taken apart. Texts are free of control
// characters so that they can go to the console as they are.
struct NetMessage {
  NetMessageType type = NetMessageType::kHello;
  std::string text;  // chat text; the kind of a new character
  std::string name;  // the name of a new character; the player name
  int32_t id = 0;    // new character, character left, own id; movement (sign-extended)
  Vec3 position;
  Vec3 velocity;
  float yaw = 0;
};

// The size field of a received buffer when the buffer may be queued: the field
// lies between the header size and 1024 and the buffer holds that many bytes.
// 0 otherwise.
size_t AcceptedMessageSize(std::span<const uint8_t> data);

// Takes a queued message apart; nothing when its type is unknown or its layout
// does not hold (too short, text without its terminator, a number that is not
// finite).
std::optional<NetMessage> DecodeNetMessage(std::span<const uint8_t> data);

std::vector<uint8_t> EncodeChatText(std::string_view text);
std::vector<uint8_t> EncodeHello();
std::vector<uint8_t> EncodeNewCharacter(std::string_view kind, std::string_view name, int32_t id);
std::vector<uint8_t> EncodeCharacterLeft(int32_t id);
std::vector<uint8_t> EncodeMovement(int16_t id, Vec3 position, Vec3 velocity, float yaw);
std::vector<uint8_t> EncodeOwnId(int32_t id);
std::vector<uint8_t> EncodePlayerName(std::string_view name);

// What became of the connection, for the player to be told.
enum class NetStatus {
  kConnected,
  kRefused,   // the server ended the attempt
  kNoAnswer,  // nothing came back within NetClient::kConnectTimeoutMs
  kLost,      // the server ended the session or stopped answering
};

class NetClient {
 public:
  static constexpr int kNotInitialised = 0;
  static constexpr int kInitialised = 1;
  static constexpr int kConnecting = 2;
  static constexpr int kConnected = 3;
  // The game server's port.
  static constexpr uint16_t kServerPort = 6000;
  // Sent with the connection request; the server refuses any other value, so
  // that only this game joins it.
  static constexpr uint32_t kApplicationId = 0x5348494cu;
  // Channels: guaranteed messages in order on one, the rest on the other.
  static constexpr uint8_t kGuaranteedChannel = 0;
  static constexpr uint8_t kUnguaranteedChannel = 1;
  static constexpr size_t kChannels = 2;
  static constexpr size_t kPeerSlots = 4;
  static constexpr uint32_t kConnectTimeoutMs = 5000;
  // The receive queue's bounds; past them the oldest movement goes first.
  static constexpr size_t kQueueMessages = 2048;
  static constexpr size_t kQueueBytes = 256 * 1024;

  NetClient() = default;
  ~NetClient();
  NetClient(const NetClient&) = delete;
  NetClient& operator=(const NetClient&) = delete;

  // Creates the client host and starts the network thread; true when already
  // running.
  bool Init();
  // Starts connecting; the connection completes (or fails) on the network
  // thread. False when the host is not an IPv4 address or name, or the client
  // is not initialised. The port is the game server's except in tests.
  bool Connect(const std::string& host, const std::string& playerName,
               uint16_t port = kServerPort);
  // False unless connected; the message goes out as one packet of its size
  // field's length.
  bool Send(std::span<const uint8_t> message, bool guaranteed);
  // The oldest received message, false when none is waiting.
  bool PopMessage(std::vector<uint8_t>& message);
  // The oldest news of the connection not yet taken.
  std::optional<NetStatus> TakeStatus();
  // True once per connection, after the queue first had to drop messages.
  bool TakeDropNotice();
  size_t QueuedMessages() const;
  size_t QueuedBytes() const;
  // Leaves the server; the client stays initialised and may connect again.
  void Close();
  void Shutdown();

  int State() const { return state.load(); }
  const std::string& PlayerName() const { return playerName; }
  // The server last connected to, as "address:port".
  std::string ServerAddress() const;
  // The UDP port the client sends from (0 when not initialised).
  uint16_t LocalPort() const;

 private:
  // A received message with its place in the order of arrival.
  struct Queued {
    uint64_t order;
    std::vector<uint8_t> bytes;
  };

  void Run();
  void DropPeer();
  void Enqueue(std::span<const uint8_t> message);
  void Report(NetStatus status);
  static int Intercept(_ENetHost* host, _ENetEvent* event);

  std::atomic<int> state{kNotInitialised};
  std::string playerName;
  // ENet is not thread-safe: every call on the host or the peer holds this.
  mutable std::mutex hostLock;
  _ENetHost* host = nullptr;
  _ENetPeer* peer = nullptr;
  uint32_t serverHost = 0;  // network byte order, as ENet keeps it
  uint16_t serverPort = 0;
  uint32_t connectStarted = 0;  // ENet's clock
  std::atomic<bool> stopping{false};
  std::thread networkThread;
  // Movement apart from the rest, so that the oldest movement is at hand when
  // the queue is full; the order numbers merge them again.
  mutable std::mutex queueLock;
  std::deque<Queued> movement;
  std::deque<Queued> others;
  uint64_t arrivals = 0;
  size_t queuedBytes = 0;
  bool dropped = false;        // on this connection
  bool dropNoticed = false;
  std::deque<NetStatus> news;
};
