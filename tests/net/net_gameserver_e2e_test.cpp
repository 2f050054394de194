// The game server as players use it: clients join on the loopback, get their
// ids, see each other as named avatars with the server's ids, and learn when
// another leaves; a client that floods or sends oversized messages is cut
// while the others play on; players beyond --max-players are refused.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "net/net_client.h"
#include "support/run_program.h"
#include "support/server_process.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The next decodable message of the type, within five seconds.
std::optional<NetMessage> Next(NetClient& client, NetMessageType type) {
  // A thousand polls 5 ms apart make up the five seconds; the wait ends as soon as a match turns
  // up.
  for (int i = 0; i < 1000; ++i) {
    Bytes raw;
    // The queue is emptied before each sleep. Messages of other types are popped and lost on the
    // way, so a test has to ask for messages in the order they arrive.
    while (client.PopMessage(raw)) {
      auto m = DecodeNetMessage(raw);
      if (m && m->type == type) return m;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

// Polls the condition every 5 ms for about five seconds. It is evaluated once more for the result,
// so it must be cheap, repeatable and stay true once it has become true.
template <typename F>
bool Eventually(F condition) {
  for (int i = 0; i < 1000 && !condition(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return condition();
}

// Joins as the game does; the id the server gave.
std::optional<int> Join(NetClient& client, uint16_t port, const std::string& name) {
  if (!client.Init() || !client.Connect("127.0.0.1", name, port)) return std::nullopt;
  // A true result from Connect does not yet mean a connection, so the state is polled until it
  // reads kConnected.
  if (!Eventually([&] { return client.State() == NetClient::kConnected; })) return std::nullopt;
  // The id is awaited first; after it the greeting, the name and one character go out as
  // guaranteed messages. Later tests build on that one character having been announced here.
  auto id = Next(client, NetMessageType::kOwnId);
  if (!id) return std::nullopt;
  client.Send(EncodeHello(), true);
  client.Send(EncodePlayerName(name), true);
  client.Send(EncodeNewCharacter("NPC", "Terrorist", 0), true);
  return id->id;
}

// Movement goes out unguaranteed: sends until one arrives at the other.
std::optional<NetMessage> Relayed(NetClient& from, NetClient& to, Bytes move) {
  // Each round sends once and polls up to 20 times, 5 ms per empty poll. That is about 100 ms a
  // round and two seconds before giving up.
  for (int i = 0; i < 20; ++i) {
    from.Send(move, false);
    for (int j = 0; j < 20; ++j) {
      Bytes raw;
      if (to.PopMessage(raw)) {
        auto m = DecodeNetMessage(raw);
        // Messages of other types are discarded here, so nothing else that is still queued at the
        // receiver can be asked for after this call.
        if (m && m->type == NetMessageType::kMovement) return m;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
  return std::nullopt;
}

TEST(GameServer, PlayersSeeEachOtherAsNamedAvatars) {
  ServerProcess server;
  ASSERT_NE(server.Port(), 0);
  NetClient a, b;
  auto idA = Join(a, server.Port(), "Ann");
  ASSERT_TRUE(idA);
  // B joins later and still learns of A.
  auto idB = Join(b, server.Port(), "Ben");
  ASSERT_TRUE(idB);
  EXPECT_NE(*idA, *idB);
  auto seen = Next(b, NetMessageType::kNewCharacter);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->id, *idA);
  EXPECT_EQ(seen->text, "avatar");
  EXPECT_EQ(seen->name, "Ann");
  // Next returns the first chat text in A's queue, so a line about Ann's own joining would fail
  // the comparison below.
  auto joined = Next(a, NetMessageType::kChatText);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->text, "Ben joined");

  // Whatever id A puts in, the server tells B that it is A's.
  auto move = Relayed(a, b, EncodeMovement(999, {1, 2, 3}, {4, 5, 6}, 0.75f));
  ASSERT_TRUE(move);
  EXPECT_EQ(move->id, *idA);
  // The numbers sent are exact in binary floating point, so they can be compared without a
  // tolerance.
  EXPECT_EQ(move->position.y, 2);
  EXPECT_EQ(move->velocity.z, 6);
  EXPECT_EQ(move->yaw, 0.75f);

  a.Close();
  auto left = Next(b, NetMessageType::kCharacterLeft);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->id, *idA);
  EXPECT_FALSE(server.ReadUntil("player " + std::to_string(*idA) + " left").empty());
  EXPECT_EQ(server.Stop(), 0);
}

TEST(GameServer, HostileClientsAreCutAndTheOthersPlayOn) {
  ServerProcess server;
  ASSERT_NE(server.Port(), 0);
  NetClient a, b;
  auto idA = Join(a, server.Port(), "Ann");
  auto idB = Join(b, server.Port(), "Ben");
  ASSERT_TRUE(idA && idB);

  Bytes oversized(1500, 0);
  oversized[0] = 1;
  // 1500 is 0x05DC: byte 4 gets 0xDC and byte 5 gets 0x05, low byte first. The stated length thus
  // agrees with the real one, and only the size is at issue.
  oversized[4] = 1500 & 0xff;
  oversized[5] = 1500 >> 8;
  Bytes malformed = EncodeNewCharacter("NPC", "x", 0);
  malformed.resize(100);
  // The stated length follows the resize to 100 bytes, so it does not give the message away as the
  // wrong size.
  malformed[4] = 100;
  malformed[5] = 0;
  struct Case {
    const char* what;
    Bytes packet;
    int count;
    const char* logged;
  } cases[] = {
      {"oversized", oversized, 1, "sent a message of 1500 bytes"},
      {"flood", EncodeHello(), 1000, "messages in a second"},
      {"second character", EncodeNewCharacter("NPC", "again", 0), 1,
       "announced a second character"},
  };
  for (const Case& c : cases) {
    // Every case needs a fresh client, because the server ends the connection of the one before.
    NetClient mallory;
    auto id = Join(mallory, server.Port(), "Mallory");
    ASSERT_TRUE(id) << c.what;
    // Join has already announced a character, so a single further announcement is the second one.
    for (int i = 0; i < c.count; ++i) mallory.Send(c.packet, true);
    const std::string log = server.ReadUntil("dropped player " + std::to_string(*id));
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << "\n" << log;
    EXPECT_TRUE(Eventually([&] { return mallory.State() == NetClient::kInitialised; }))
        << c.what << ": the server ends the connection";
    // Next skips the join messages queued at A. Each pass consumes its own leave message, so the
    // next one found belongs to this case's id.
    auto left = Next(a, NetMessageType::kCharacterLeft);
    ASSERT_TRUE(left) << c.what;
    EXPECT_EQ(left->id, *id);
  }
  // A malformed message is only dropped.
  NetClient carol;
  auto idC = Join(carol, server.Port(), "Carol");
  ASSERT_TRUE(idC);
  carol.Send(malformed, true);
  EXPECT_FALSE(server.ReadUntil("dropped a malformed message from player " + std::to_string(*idC))
                   .empty());
  // Checked after the log line has appeared, when the server has already dealt with the message.
  EXPECT_EQ(carol.State(), NetClient::kConnected);

  auto move = Relayed(a, b, EncodeMovement(0, {7, 8, 9}, {}, 0));
  ASSERT_TRUE(move) << "the server still serves the others";
  EXPECT_EQ(move->id, *idA);
}

TEST(GameServer, PlayersBeyondTheLimitAreRefused) {
  ServerProcess server({"--max-players", "1"});
  ASSERT_NE(server.Port(), 0);
  NetClient a, b;
  ASSERT_TRUE(Join(a, server.Port(), "Ann"));
  ASSERT_TRUE(b.Init());
  // Connect still succeeds for the refused player; the refusal shows later, when the state falls
  // back to kInitialised.
  ASSERT_TRUE(b.Connect("127.0.0.1", "Ben", server.Port()));
  EXPECT_FALSE(server.ReadUntil("the server is full (1 players)").empty());
  EXPECT_TRUE(Eventually([&] { return b.State() == NetClient::kInitialised; }));
}

TEST(GameServer, RefusesBadArguments) {
  // 70000 is above 65535, the highest port number; 0 and 5000 must be refused as player limits.
  // All three exit with 2.
  for (auto args : {std::vector<std::string>{"--port", "70000"}, {"--max-players", "0"},
                    {"--max-players", "5000"}}) {
    ProgramResult r = RunProgram(DistProgram("gameserver"), args);
    EXPECT_EQ(r.exitCode, 2) << args[0] << " " << args[1];
  }
  ProgramResult r = RunProgram(DistProgram("gameserver"), {"--address", "everywhere", "--seconds", "1"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("no IPv4 address"), std::string::npos) << r.err;
  r = RunProgram(DistProgram("gameserver"), {"--frobnicate"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("usage: gameserver"), std::string::npos) << r.err;
}

}  // namespace
