/*
 * Keeps the players by connection and turns what each one sends into messages for the others. A
 * connection passes through Join, then Receive for each packet, then Leave, unless Drop ends it
 * earlier. The announced flag steers most of it: it decides whom a newcomer hears of, whose
 * movement is relayed and whose going is told. Times are unsigned milliseconds compared by
 * subtraction, so they survive the counter's wrap. Nothing here locks, so calls must come one at a
 * time.
 */
#include "game_server.h"

#include <algorithm>
#include <optional>

#include "net/net_client.h"

bool GameServer::Join(Connection c, uint32_t nowMs) {
  if (players.size() >= limits.maxPlayers) {
    output.Log("refused a player: the server is full (" + std::to_string(limits.maxPlayers) +
               " players)");
    return false;
  }
  const int id = FreeId();
  if (id == 0) {
    output.Log("refused a player: no free id");
    return false;
  }
  // This creates the entry, so c must be new: a connection already listed would get a second id
  // over its first.
  Player& p = players[c];
  p.id = id;
  p.name = "Player " + std::to_string(id);
  p.lastRefillMs = p.windowStartMs = nowMs;
  output.Log("player " + std::to_string(id) + " joined");
  // Players not announced yet are left out below; the newcomer hears of them through SendToOthers
  // when they announce.
  output.Send(c, EncodeOwnId(id), true);
  // What the newcomer has missed.
  for (const auto& [other, q] : players)
    if (other != c && q.announced) output.Send(c, Announcement(q), true);
  return true;
}

void GameServer::Receive(Connection c, std::span<const uint8_t> packet, uint32_t nowMs) {
  auto it = players.find(c);
  if (it == players.end()) return;
  Player& p = it->second;
  // Drop erases the player and leaves p dangling, so each Drop in this function is followed by a
  // return.
  if (packet.size() > net_layout::kMaxMessageSize) {
    Drop(c, "sent a message of " + std::to_string(packet.size()) + " bytes");
    return;
  }
  // Counted before decoding, so malformed packets use up the rate too.
  if (!WithinRate(p, nowMs)) {
    Drop(c, "sent more than " + std::to_string(limits.messagesPerSecond) +
                " messages in a second");
    return;
  }
  std::optional<NetMessage> m = DecodeNetMessage(packet);
  if (!m) {
    CountMalformed(p, nowMs);
    return;
  }
  switch (m->type) {
    case NetMessageType::kPlayerName:
      // Only before the character is announced: the others know it by then.
      if (p.named || p.announced) break;
      // Set even for an empty name: that uses up the one chance, and "Player 3" or the like stays.
      p.named = true;
      if (!m->name.empty()) p.name = m->name;
      break;
    case NetMessageType::kNewCharacter:
      if (p.announced) {
        Drop(c, "announced a second character");
        return;
      }
      p.announced = true;
      // Whatever the client calls its character, the others see a player.
      output.Log("player " + std::to_string(p.id) + " is \"" + p.name + "\"");
      SendToOthers(c, Announcement(p), true);
      SendToOthers(c, EncodeChatText(p.name + " joined"), true);
      break;
    case NetMessageType::kMovement:
      // MovementAllowed spends a token, so it is asked last. Movement over the rate is discarded
      // without cutting the player.
      if (!p.announced || !MovementAllowed(p, nowMs)) break;
      SendToOthers(
          c, EncodeMovement(static_cast<int16_t>(p.id), m->position, m->velocity, m->yaw), false);
      break;
    case NetMessageType::kHello:
    case NetMessageType::kChatText:
    case NetMessageType::kCharacterLeft:
    case NetMessageType::kOwnId:
      break;  // nothing to relay; the last three are the server's to send
  }
}

void GameServer::Leave(Connection c) {
  auto it = players.find(c);
  if (it == players.end()) return;
  // Writes out the count still held back, which would be lost with the player.
  if (it->second.malformed > 0) LogMalformed(it->second);
  output.Log("player " + std::to_string(it->second.id) + " left");
  Remove(c);
}

void GameServer::CountMalformed(Player& p, uint32_t nowMs) {
  ++p.malformed;
  // Bad messages at 0, 200, 900 and 1000 ms give two lines: one for the first, then one for 3. The
  // flag is needed because a logged time of 0 is a valid time.
  if (p.malformedLogged && nowMs - p.malformedLoggedMs < 1000) return;
  LogMalformed(p);
  p.malformedLogged = true;
  p.malformedLoggedMs = nowMs;
}

void GameServer::LogMalformed(Player& p) {
  const std::string from = " from player " + std::to_string(p.id);
  if (p.malformed == 1)
    output.Log("dropped a malformed message" + from);
  else
    output.Log("dropped " + std::to_string(p.malformed) + " malformed messages" + from);
  p.malformed = 0;
}

// A new window opens with the first packet a second or more after the last one opened. With a
// limit of 120, the 120th packet in it passes and the 121st fails.
bool GameServer::WithinRate(Player& p, uint32_t nowMs) {
  if (nowMs - p.windowStartMs >= 1000) {
    p.windowStartMs = nowMs;
    p.messagesInWindow = 0;
  }
  return ++p.messagesInWindow <= limits.messagesPerSecond;
}

bool GameServer::MovementAllowed(Player& p, uint32_t nowMs) {
  const double elapsed = static_cast<double>(nowMs - p.lastRefillMs) / 1000.0;
  p.lastRefillMs = nowMs;
  // At 30 a second, 20 ms adds 0.6 of a token: an empty bucket refuses then, and 20 ms later holds
  // 1.2 and allows one. The cap keeps a long silence from saving up more than the burst.
  p.movementTokens = std::min(kMovementBurst, p.movementTokens + elapsed * limits.movementPerSecond);
  if (p.movementTokens < 1) return false;
  p.movementTokens -= 1;
  return true;
}

// The id is read before Remove erases it, and Cut comes last, so a Leave for this connection finds
// nothing and logs nothing.
void GameServer::Drop(Connection c, std::string_view why) {
  output.Log("dropped player " + std::to_string(players.at(c).id) + ": " + std::string(why));
  Remove(c);
  output.Cut(c);
}

void GameServer::Remove(Connection c) {
  auto it = players.find(c);
  // c must be listed. The copy outlives the erase, for the farewell messages below.
  const Player p = it->second;
  players.erase(it);
  if (!p.announced) return;
  SendToOthers(c, EncodeCharacterLeft(p.id), true);
  SendToOthers(c, EncodeChatText(p.name + " left"), true);
}

int GameServer::FreeId() {
  for (int tries = 0; tries < kMaxId; ++tries) {
    // Runs from 1 to kMaxId and around again: 32767 % 32767 + 1 = 1. Going on from the last id,
    // not the lowest free one, delays the reuse of a departed player's id.
    nextId = nextId % kMaxId + 1;
    bool used = false;
    for (const auto& [c, p] : players) used = used || p.id == nextId;
    if (!used) return nextId;
  }
  return 0;
}

std::vector<uint8_t> GameServer::Announcement(const Player& p) const {
  return EncodeNewCharacter("avatar", p.name, p.id);
}

// Reaches players who have not announced themselves as well.
void GameServer::SendToOthers(Connection except, const std::vector<uint8_t>& m, bool guaranteed) {
  for (const auto& [c, p] : players)
    if (c != except) output.Send(c, m, guaranteed);
}
