// The game server's rules, apart from the transport: who is playing, what each
// player may send, and what everybody else hears of it. The server owns every
// identity: a player's id is the server's to give, and every id a client puts
// in a message is replaced by its own before anything is relayed.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One client connection, as the transport names it.
using Connection = uintptr_t;

// Where the server's decisions go: the transport sends and cuts, the log is
// the server's standard output.
class ServerOutput {
 public:
  virtual ~ServerOutput() = default;
  virtual void Send(Connection to, std::span<const uint8_t> message, bool guaranteed) = 0;
  // Ends the connection at once; the server has already forgotten it.
  virtual void Cut(Connection c) = 0;
  virtual void Log(std::string_view line) = 0;
};

struct ServerLimits {
  size_t maxPlayers = 16;
  // Movement relayed per player: this many a second, in bursts of up to
  // kMovementBurst.
  double movementPerSecond = 30;
  // A client that sends more messages than this in one second is cut.
  int messagesPerSecond = 120;
};

class GameServer {
 public:
  // The highest id a movement message can carry.
  static constexpr int kMaxId = 32767;
  static constexpr double kMovementBurst = 5;

  GameServer(ServerLimits limits, ServerOutput& output) : limits(limits), output(output) {}

  // A new connection; false when the server is full (the caller refuses it).
  bool Join(Connection c, uint32_t nowMs);
  // One packet from a connection, as it arrived.
  void Receive(Connection c, std::span<const uint8_t> packet, uint32_t nowMs);
  // The connection has ended (the client left or the transport lost it).
  void Leave(Connection c);

  size_t PlayerCount() const { return players.size(); }

 private:
  struct Player {
    int id = 0;
    std::string name;
    bool named = false;      // has sent its player name
    bool announced = false;  // has sent its new character
    double movementTokens = kMovementBurst;
    uint32_t lastRefillMs = 0;
    uint32_t windowStartMs = 0;  // the current second of the message count
    int messagesInWindow = 0;
    // Malformed messages not yet in the log, and when the last line about them
    // was written: one line a second at most, so a flood cannot flood the log.
    int malformed = 0;
    bool malformedLogged = false;
    uint32_t malformedLoggedMs = 0;
  };

  // Counts the packet against the player's rate; false when it broke it.
  bool WithinRate(Player& p, uint32_t nowMs);
  bool MovementAllowed(Player& p, uint32_t nowMs);
  void CountMalformed(Player& p, uint32_t nowMs);
  void LogMalformed(Player& p);
  void Drop(Connection c, std::string_view why);
  // Forgets the player and tells the others it has gone.
  void Remove(Connection c);
  int FreeId();
  std::vector<uint8_t> Announcement(const Player& p) const;
  void SendToOthers(Connection except, const std::vector<uint8_t>& m, bool guaranteed);

  ServerLimits limits;
  ServerOutput& output;
  std::map<Connection, Player> players;
  int nextId = 0;
};
