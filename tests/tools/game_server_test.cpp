// The game server's rules without a network: identities the server owns,
// what a newcomer and the others hear, and the limits that cut a client.
#include "game_server.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/net_client.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One message the server sent, already decoded, with its addressee.
struct Sent {
  Connection to;
  NetMessage message;
  bool guaranteed;
};

// Records what the server sends, cuts and logs. Each outgoing message goes through the game's own
// decoder, so every test that uses this also checks that the server's messages can be read and
// state their right size.
class RecordingOutput : public ServerOutput {
 public:
  void Send(Connection to, std::span<const uint8_t> m, bool guaranteed) override {
    std::optional<NetMessage> decoded = DecodeNetMessage(m);
    // A failed ASSERT returns from Send, so the empty optional is not dereferenced below.
    ASSERT_TRUE(decoded) << "the server sent a message the game cannot read";
    ASSERT_EQ(AcceptedMessageSize(m), m.size());
    sent.push_back({to, *decoded, guaranteed});
  }
  void Cut(Connection c) override { cut.insert(c); }
  void Log(std::string_view line) override { log += std::string(line) + "\n"; }

  // What one connection received of one type, taking it from the record.
  std::vector<NetMessage> Take(Connection to, NetMessageType type) {
    // Matches leave the record and the rest keep their order, so a second Take of the same type
    // shows only what came in between.
    std::vector<NetMessage> found;
    std::vector<Sent> rest;
    for (Sent& s : sent)
      if (s.to == to && s.message.type == type)
        found.push_back(s.message);
      else
        rest.push_back(s);
    sent = rest;
    return found;
  }

  std::vector<Sent> sent;
  std::set<Connection> cut;
  std::string log;
};

// The server reports through out for as long as it lives, so out is declared first: it is built
// before the server and destroyed after it.
class GameServerRules : public ::testing::Test {
 protected:
  // Joins as the game does: hello, the player name, the new character.
  int Play(Connection c, const std::string& name, uint32_t now = 0) {
    // Returns the id the server gave, or 0 when none came. Only the own-id message is taken;
    // announcements and chat stay recorded for the test to look at.
    EXPECT_TRUE(server.Join(c, now));
    auto ids = out.Take(c, NetMessageType::kOwnId);
    EXPECT_EQ(ids.size(), 1u);
    server.Receive(c, EncodeHello(), now);
    server.Receive(c, EncodePlayerName(name), now);
    server.Receive(c, EncodeNewCharacter("NPC", "Terrorist", 0), now);
    return ids.empty() ? 0 : ids[0].id;
  }

  RecordingOutput out;
  GameServer server{ServerLimits{}, out};
};

TEST_F(GameServerRules, PlayersSeeEachOtherAsNamedAvatarsWithTheServersIds) {
  const int ann = Play(1, "Ann");
  const int ben = Play(2, "Ben");
  EXPECT_NE(ann, ben);
  // The newcomer hears of Ann; Ann hears of Ben, whatever kind and id he sent.
  auto benSees = out.Take(2, NetMessageType::kNewCharacter);
  ASSERT_EQ(benSees.size(), 1u);
  EXPECT_EQ(benSees[0].id, ann);
  EXPECT_EQ(benSees[0].text, "avatar");
  EXPECT_EQ(benSees[0].name, "Ann");
  auto annSees = out.Take(1, NetMessageType::kNewCharacter);
  ASSERT_EQ(annSees.size(), 1u);
  EXPECT_EQ(annSees[0].id, ben);
  EXPECT_EQ(annSees[0].name, "Ben");
  EXPECT_TRUE(out.Take(2, NetMessageType::kNewCharacter).empty()) << "nobody hears of himself";
  // Exactly one line, so Ann was not told of her own arrival.
  auto chat = out.Take(1, NetMessageType::kChatText);
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].text, "Ben joined");

  // Whatever id Ben's movement carries, Ann learns it is Ben's.
  server.Receive(2, EncodeMovement(static_cast<int16_t>(ann), {1, 2, 3}, {4, 5, 6}, 0.5f), 100);
  auto moves = out.Take(1, NetMessageType::kMovement);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].id, ben);
  EXPECT_EQ(moves[0].position.z, 3);
  EXPECT_EQ(moves[0].yaw, 0.5f);
  EXPECT_TRUE(out.Take(2, NetMessageType::kMovement).empty());

  // The others get two messages for a departure: the id to remove and a chat line to show.
  server.Leave(2);
  auto left = out.Take(1, NetMessageType::kCharacterLeft);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, ben);
  EXPECT_EQ(out.Take(1, NetMessageType::kChatText)[0].text, "Ben left");
  EXPECT_EQ(server.PlayerCount(), 1u);
}

TEST_F(GameServerRules, AnOlderGameWithoutAPlayerNameIsNamedByItsId) {
  const int ann = Play(1, "Ann");
  ASSERT_TRUE(server.Join(2, 0));
  const int old = out.Take(2, NetMessageType::kOwnId)[0].id;
  server.Receive(2, EncodeHello(), 0);
  // The id sent here is Ann's, yet the announcement below must carry the one the server gave.
  server.Receive(2, EncodeNewCharacter("NPC", "Terrorist", ann), 0);
  auto annSees = out.Take(1, NetMessageType::kNewCharacter);
  ASSERT_EQ(annSees.size(), 1u);
  EXPECT_EQ(annSees[0].id, old);
  EXPECT_EQ(annSees[0].name, "Player " + std::to_string(old));
  // A name after the announcement would contradict what the others know.
  server.Receive(2, EncodePlayerName("Zed"), 0);
  server.Leave(2);
  // The last chat line is the one wanted, because the record may still hold the line for the
  // joining.
  EXPECT_EQ(out.Take(1, NetMessageType::kChatText).back().text,
            "Player " + std::to_string(old) + " left");
}

TEST_F(GameServerRules, MovementIsRelayedAtMostAboutThirtyASecond) {
  Play(1, "Ann");
  Play(2, "Ben");
  // Ben sends 100 a second for 2 s, under the cut limit but over the relay.
  for (uint32_t t = 0; t < 2000; t += 10) server.Receive(2, EncodeMovement(0, {}, {}, 0), t);
  // 200 messages went in. Thirty a second for 2 s makes 60, and the bounds leave about ten percent
  // either way for how the times fall.
  const size_t relayed = out.Take(1, NetMessageType::kMovement).size();
  EXPECT_GE(relayed, 55u);
  EXPECT_LE(relayed, 66u);
  EXPECT_TRUE(out.cut.empty());
  // The game's own pace, ten a second, all goes through.
  for (uint32_t t = 3000; t < 4000; t += 100) server.Receive(2, EncodeMovement(0, {}, {}, 0), t);
  // The times run from 3000 to 3900 in steps of 100, which makes ten messages.
  EXPECT_EQ(out.Take(1, NetMessageType::kMovement).size(), 10u);
}

TEST_F(GameServerRules, AClientThatBreaksALimitIsCutAndTheOthersGoOn) {
  Bytes oversized = EncodeChatText(std::string(1000, 'x'));
  // Pads the encoded message with zero bytes to 1500, past the limit of 1024.
  oversized.resize(1500);
  // Each case breaks one limit. The second new character counts as such because Play has already
  // sent the first.
  struct Case {
    const char* what;
    std::vector<Bytes> packets;  // sent in one millisecond
  } cases[] = {
      {"a message over 1024 bytes", {oversized}},
      {"a second new character", {EncodeNewCharacter("NPC", "again", 0)}},
      {"more than 120 messages in a second", std::vector<Bytes>(121, EncodeHello())},
  };
  Connection next = 10;
  const int ann = Play(1, "Ann");
  for (const Case& c : cases) {
    // A cut client is not heard again, so each case plays on a connection of its own: 10, 11 and
    // 12.
    const Connection mallory = next++;
    const int id = Play(mallory, "Mallory");
    out.sent.clear();
    // Play sent its messages at time 0, so at 5000 only the packets of this case fall within the
    // current second.
    for (const Bytes& p : c.packets) server.Receive(mallory, p, 5000);
    EXPECT_TRUE(out.cut.count(mallory)) << c.what;
    EXPECT_NE(out.log.find("dropped player " + std::to_string(id) + ": "), std::string::npos)
        << c.what << "\n" << out.log;
    auto left = out.Take(1, NetMessageType::kCharacterLeft);
    ASSERT_EQ(left.size(), 1u) << c.what;
    EXPECT_EQ(left[0].id, id);
    // Whatever it sends afterwards is not heard.
    server.Receive(mallory, EncodeMovement(0, {}, {}, 0), 6000);
    EXPECT_TRUE(out.Take(1, NetMessageType::kMovement).empty()) << c.what;
  }
  // Ann is still served.
  const int ben = Play(2, "Ben");
  // Ben hears of Ann alone; the three players that were cut are no longer announced to a newcomer.
  EXPECT_EQ(out.Take(2, NetMessageType::kNewCharacter).size(), 1u);
  server.Receive(1, EncodeMovement(0, {}, {}, 0), 9000);
  auto moves = out.Take(2, NetMessageType::kMovement);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].id, ann);
  EXPECT_NE(ben, ann);
}

TEST_F(GameServerRules, MalformedAndServerOnlyMessagesAreDroppedNotRelayed) {
  Play(1, "Ann");
  Play(2, "Ben");
  out.sent.clear();
  Bytes shortMove = EncodeMovement(0, {}, {}, 0);
  shortMove.resize(20);
  Bytes badSize = EncodeOwnId(1);
  badSize[4] = 200;
  // The first three are broken: a movement cut to 20 bytes, an own-id message with a changed byte,
  // and three stray bytes. The other three are well formed but are the server's to send. None may
  // reach Ann, and none costs Ben his connection.
  for (const Bytes& p : {shortMove, badSize, Bytes{1, 2, 3}, EncodeChatText("I am the server"),
                         EncodeOwnId(1), EncodeCharacterLeft(1)})
    server.Receive(2, p, 0);
  EXPECT_TRUE(out.sent.empty());
  EXPECT_TRUE(out.cut.empty());
  EXPECT_NE(out.log.find("dropped a malformed message from player"), std::string::npos);
}

TEST_F(GameServerRules, MalformedMessagesAreLoggedOnceASecondWithTheirCount) {
  Play(1, "Ann");
  out.log.clear();
  const Bytes broken{1, 2, 3};
  // The first is logged at once and the other 49 are only counted.
  for (int i = 0; i < 50; ++i) server.Receive(1, broken, 500);  // within the rate
  EXPECT_EQ(out.log, "dropped a malformed message from player 1\n");
  // More than a second after the first log line, this one joins the 49 held back, which gives the
  // 50 expected below.
  server.Receive(1, broken, 1600);
  EXPECT_NE(out.log.find("dropped 50 malformed messages from player 1\n"), std::string::npos)
      << out.log;
  // Only 100 ms after the last log line, so it is held back until Leave writes it out, ahead of
  // the line for the departure.
  server.Receive(1, broken, 1700);
  server.Leave(1);
  EXPECT_NE(out.log.find("dropped a malformed message from player 1\nplayer 1 left"),
            std::string::npos)
      << out.log;
}

TEST_F(GameServerRules, PlayersBeyondTheLimitAreRefused) {
  // A second server on the same recorder; the limits not named keep their defaults.
  GameServer small({.maxPlayers = 2}, out);
  EXPECT_TRUE(small.Join(1, 0));
  EXPECT_TRUE(small.Join(2, 0));
  EXPECT_FALSE(small.Join(3, 0));
  EXPECT_NE(out.log.find("the server is full (2 players)"), std::string::npos) << out.log;
  // Joining alone takes a place, with no character needed, and leaving frees it for the connection
  // refused before.
  small.Leave(1);
  EXPECT_TRUE(small.Join(3, 0));
}

}  // namespace
