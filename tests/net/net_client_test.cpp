// The game-server messages byte for byte, what the decoder refuses, and the
// client against a loopback server: connecting and what it reports, sending,
// the receive queue that the network thread fills while the main thread
// empties it, its bounds under a flood, and strangers that it does not hear.
#include "net/net_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/net_servers.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Nothing checks the range, so tests assert the message size before they read. The copy also
// allows offsets that are not aligned.
int32_t I32(const Bytes& m, size_t at) {
  int32_t v;
  std::memcpy(&v, m.data() + at, 4);  // the machine is little-endian like the layout
  return v;
}

// The floats of a movement start at offset 10, which is no multiple of 4, so they are copied out
// and not read through a float pointer.
float F32(const Bytes& m, size_t at) {
  float v;
  std::memcpy(&v, m.data() + at, 4);
  return v;
}

// The range is half open: byte "to" is not looked at.
bool ZeroBetween(const Bytes& m, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (m[i] != 0) return false;
  return true;
}

// Only the four bytes change and the length of the vector stays, so a message can be made to
// announce a size it does not have.
void SetI32(Bytes& m, size_t at, int32_t v) { std::memcpy(m.data() + at, &v, 4); }

// Waits for a condition, at most five seconds.
template <typename F>
bool Eventually(F condition) {
  // The condition is called again only after it has returned false, so it may have effects of its
  // own, such as popping messages.
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look, for a condition that came true during the final sleep.
  return condition();
}

// Every message starts with its type as a 32-bit number at offset 0 and its whole size, these 8
// bytes included, at offset 4. The numbers are written out here because a change to any of them
// breaks the exchange with the other side.
TEST(NetMessages, LayoutsOfEveryType) {
  Bytes hello = EncodeHello();
  ASSERT_EQ(hello.size(), 8u);
  EXPECT_EQ(I32(hello, 0), 2);
  EXPECT_EQ(I32(hello, 4), 8);

  Bytes c = EncodeNewCharacter("NPC", "Terrorist", 0);
  // 301 bytes are 8 of header, 32 zero bytes, 128 for the kind at 40, 128 for the name at 168, 4
  // for the id at 296 and a last zero byte.
  ASSERT_EQ(c.size(), 301u);
  EXPECT_EQ(I32(c, 0), 3);
  EXPECT_EQ(I32(c, 4), 301);
  EXPECT_TRUE(ZeroBetween(c, 8, 40));
  EXPECT_STREQ(reinterpret_cast<const char*>(&c[40]), "NPC");
  EXPECT_TRUE(ZeroBetween(c, 43, 168));
  EXPECT_STREQ(reinterpret_cast<const char*>(&c[168]), "Terrorist");
  EXPECT_TRUE(ZeroBetween(c, 177, 296));
  EXPECT_EQ(I32(c, 296), 0);
  EXPECT_EQ(c[300], 0);
  // A kind too long for its field keeps the terminator.
  Bytes longKind = EncodeNewCharacter(std::string(200, 'k'), "", 9);
  // Of the 200 characters 127 fit, at 40 to 166, and byte 167 is the terminator.
  EXPECT_EQ(longKind[40 + 127], 0);
  EXPECT_EQ(longKind[40 + 126], 'k');

  Bytes left = EncodeCharacterLeft(-77);
  ASSERT_EQ(left.size(), 12u);
  EXPECT_EQ(I32(left, 0), 4);
  EXPECT_EQ(I32(left, 4), 12);
  EXPECT_EQ(I32(left, 8), -77);

  Bytes move = EncodeMovement(-2, {1.5f, -2, 3}, {4, 5, -6.25f}, 0.5f);
  // 8 bytes of header, 2 of id, seven floats of 4 bytes and 8 zero bytes make 46.
  ASSERT_EQ(move.size(), 46u);
  EXPECT_EQ(I32(move, 0), 6);
  EXPECT_EQ(I32(move, 4), 46);
  // -2 in 16 bits is 0xfffe, with the low byte first.
  EXPECT_EQ(move[8], 0xfe);
  EXPECT_EQ(move[9], 0xff);
  const float expected[] = {1.5f, -2, 3, 4, 5, -6.25f, 0.5f};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(F32(move, 10 + 4 * i), expected[i]) << i;
  EXPECT_TRUE(ZeroBetween(move, 38, 46));

  Bytes name = EncodePlayerName(std::string(40, 'n'));
  ASSERT_EQ(name.size(), 40u);
  EXPECT_EQ(I32(name, 0), 8);
  EXPECT_EQ(I32(name, 4), 40);
  // The name field has 32 bytes, so 31 of the 40 characters are kept.
  EXPECT_EQ(name[8 + 30], 'n');
  EXPECT_EQ(name[8 + 31], 0) << "the name keeps its terminator";

  // 70000 does not fit in 16 bits, which shows that this id has the full width, unlike the one in
  // a movement.
  Bytes own = EncodeOwnId(70000);
  ASSERT_EQ(own.size(), 12u);
  EXPECT_EQ(I32(own, 0), 7);
  EXPECT_EQ(I32(own, 8), 70000);

  Bytes chat = EncodeChatText("hi there");
  // The size counts the terminator: 8 bytes of header, 8 characters and the NUL.
  ASSERT_EQ(chat.size(), 8u + 9u);
  EXPECT_EQ(I32(chat, 0), 1);
  EXPECT_EQ(I32(chat, 4), 17);
  EXPECT_STREQ(reinterpret_cast<const char*>(&chat[8]), "hi there");
}

TEST(NetMessages, DecodeGivesBackWhatWasEncoded) {
  auto chat = DecodeNetMessage(EncodeChatText("hello"));
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->type, NetMessageType::kChatText);
  EXPECT_EQ(chat->text, "hello");

  ASSERT_TRUE(DecodeNetMessage(EncodeHello()));
  EXPECT_EQ(DecodeNetMessage(EncodeHello())->type, NetMessageType::kHello);

  auto c = DecodeNetMessage(EncodeNewCharacter("avatar", "Bob", 12));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->type, NetMessageType::kNewCharacter);
  // The decoder puts the kind of a new character in text, the field that also carries chat lines,
  // and its name in name.
  EXPECT_EQ(c->text, "avatar");
  EXPECT_EQ(c->name, "Bob");
  EXPECT_EQ(c->id, 12);

  auto left = DecodeNetMessage(EncodeCharacterLeft(5));
  ASSERT_TRUE(left);
  EXPECT_EQ(left->type, NetMessageType::kCharacterLeft);
  EXPECT_EQ(left->id, 5);

  auto name = DecodeNetMessage(EncodePlayerName("Ann"));
  ASSERT_TRUE(name);
  EXPECT_EQ(name->type, NetMessageType::kPlayerName);
  EXPECT_EQ(name->name, "Ann");

  auto own = DecodeNetMessage(EncodeOwnId(70000));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->type, NetMessageType::kOwnId);
  EXPECT_EQ(own->id, 70000);

  // The movement id is 16 bits wide and signed.
  auto move = DecodeNetMessage(EncodeMovement(-1, {1, 2, 3}, {4, 5, 6}, 7));
  ASSERT_TRUE(move);
  EXPECT_EQ(move->type, NetMessageType::kMovement);
  EXPECT_EQ(move->id, -1);
  EXPECT_EQ(move->position.z, 3);
  EXPECT_EQ(move->velocity.x, 4);
  EXPECT_EQ(move->yaw, 7);

  // Bytes after the announced size are not part of the message.
  Bytes padded = EncodeCharacterLeft(8);
  padded.resize(40, 0xaa);
  // The answer is the announced size, 12, and not the 40 bytes that are there. 0 is the answer for
  // a refused message.
  EXPECT_EQ(AcceptedMessageSize(padded), 12u);
  ASSERT_TRUE(DecodeNetMessage(padded));
  EXPECT_EQ(DecodeNetMessage(padded)->id, 8);
}

TEST(NetMessages, MalformedMessagesAreRefused) {
  // Changes what the message says about its size, not its bytes.
  auto withSize = [](Bytes m, int32_t size) {
    SetI32(m, 4, size);
    return m;
  };
  auto withType = [](Bytes m, int32_t type) {
    SetI32(m, 0, type);
    return m;
  };
  // Cuts the bytes but leaves the size field alone. Most short cases below therefore also correct
  // the size, so that the header agrees with the data and only the check for that type's own
  // length can refuse them.
  auto truncated = [](Bytes m, size_t n) {
    m.resize(n);
    return m;
  };
  Bytes unterminatedChat = EncodeChatText("abc");
  // The last byte was the terminator, so the text now runs to the end of the message.
  unterminatedChat.back() = 'd';
  Bytes unterminatedKind = EncodeNewCharacter("x", "y", 1);
  // Fills all 128 bytes of the kind and stops just before the name at 168, so the name stays valid
  // and the kind alone is at fault.
  std::memset(&unterminatedKind[40], 'k', 128);
  Bytes unterminatedName = EncodeNewCharacter("x", "y", 1);
  std::memset(&unterminatedName[168], 'n', 128);
  Bytes unterminatedPlayer = EncodePlayerName("x");
  std::memset(&unterminatedPlayer[8], 'n', 32);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Size field and data agree, and the zero bytes would end a chat text, so only the limit of 1024
  // bytes is left to refuse it.
  Bytes oversized(1100, 0);
  SetI32(oversized, 0, 1);
  SetI32(oversized, 4, 1100);

  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"shorter than the header", truncated(EncodeOwnId(1), 7)},
      {"size field 0", withSize(EncodeOwnId(1), 0)},
      {"size field 1", withSize(EncodeOwnId(1), 1)},
      {"size field negative", withSize(EncodeOwnId(1), -12)},
      {"size field over 1024", oversized},
      {"size field larger than the data", withSize(EncodeOwnId(1), 13)},
      {"type 5", withType(EncodeOwnId(1), 5)},
      {"type 0", withType(EncodeOwnId(1), 0)},
      {"type negative", withType(EncodeOwnId(1), -3)},
      {"own id without its id", withSize(truncated(EncodeOwnId(1), 11), 11)},
      {"character left without its id", withSize(truncated(EncodeCharacterLeft(1), 9), 9)},
      {"short new character", withSize(truncated(EncodeNewCharacter("a", "b", 1), 300), 300)},
      {"short movement", withSize(truncated(EncodeMovement(1, {}, {}, 0), 45), 45)},
      {"chat without terminator", unterminatedChat},
      {"chat of the header only", withSize(EncodeChatText(""), 8)},
      {"kind without terminator", unterminatedKind},
      {"name without terminator", unterminatedName},
      {"player name without terminator", unterminatedPlayer},
      {"short player name", withSize(truncated(EncodePlayerName("a"), 39), 39)},
      {"position not a number", EncodeMovement(1, {nan, 0, 0}, {}, 0)},
      {"velocity infinite", EncodeMovement(1, {}, {0, inf, 0}, 0)},
      {"yaw not a number", EncodeMovement(1, {}, {}, nan)},
  };
  for (const Case& c : cases) EXPECT_FALSE(DecodeNetMessage(c.bytes)) << c.what;
  // These two are already refused by their size, before the type matters.
  EXPECT_EQ(AcceptedMessageSize(oversized), 0u);
  EXPECT_EQ(AcceptedMessageSize(withSize(EncodeOwnId(1), 13)), 0u);
}

TEST(NetMessages, ChatTextIsMadeSafeForTheConsole) {
  // Each control character becomes one blank, so the length stays the same and "\r\n" gives two.
  // Only the escape byte of the colour sequence is replaced: "[31m" stays as plain text.
  auto m = DecodeNetMessage(EncodeChatText("a\tb\x1b[31mc\r\nd\x7f"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text, "a b [31mc  d ");
  auto c = DecodeNetMessage(EncodeNewCharacter("NP\nC", "x\x01", 1));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->text, "NP C");
  EXPECT_EQ(c->name, "x ");
}

// Takes one client through its whole life: start-up, connecting, sending, receiving, losing the
// server, connecting again, closing and shutting down. The steps build on each other, so their
// order matters.
TEST(NetClient, ConnectsSendsAndQueuesOnlyWellFormedMessages) {
  NetClient client;
  EXPECT_FALSE(client.Connect("127.0.0.1", "Bob")) << "not initialised";
  ASSERT_TRUE(client.Init());
  ASSERT_TRUE(client.Init()) << "a second start-up keeps the running client";
  EXPECT_EQ(client.State(), NetClient::kInitialised);

  TestGameServer server;
  ASSERT_NE(server.Port(), 0);
  EXPECT_FALSE(client.Send(EncodeHello(), true)) << "not connected yet";
  ASSERT_TRUE(client.Connect("localhost", "Bob", server.Port()));
  EXPECT_EQ(client.PlayerName(), "Bob");
  // Until the server has answered, nothing goes out.
  if (client.State() == NetClient::kConnecting) {
    EXPECT_FALSE(client.Send(EncodeHello(), true));
  }
  auto data = server.WaitForClient();
  ASSERT_TRUE(data);
  // The application id travels with the connection request, and the server gets it before any
  // message.
  EXPECT_EQ(*data, NetClient::kApplicationId);
  // The server knows of the connection before the client has handled the answer, so the client's
  // own state needs a separate wait.
  ASSERT_TRUE(Eventually([&] { return client.State() == NetClient::kConnected; }));

  EXPECT_TRUE(client.Send(EncodeHello(), true));
  EXPECT_TRUE(client.Send(EncodeMovement(3, {1, 2, 3}, {}, 0), false));
  // Send goes by the size field, not by the length of the vector: 0 counts as success although
  // nothing leaves. The wait of 200 ms further down proves that.
  Bytes zeroSize = EncodeHello();
  SetI32(zeroSize, 4, 0);
  EXPECT_TRUE(client.Send(zeroSize, true)) << "a message of size 0 is nothing to send";
  // The hello goes reliably and the move does not: either may come first.
  std::vector<Bytes> sent;
  for (int i = 0; i < 2; ++i) {
    auto m = server.Receive();
    ASSERT_TRUE(m);
    sent.push_back(*m);
  }
  std::sort(sent.begin(), sent.end());
  std::vector<Bytes> expected{EncodeHello(), EncodeMovement(3, {1, 2, 3}, {}, 0)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sent, expected);
  EXPECT_FALSE(server.Receive(200)) << "nothing for the size-0 message";

  // Only the ones whose size field holds reach the queue; unknown types are
  // the application's to drop.
  Bytes tooLong = EncodeOwnId(1);
  SetI32(tooLong, 4, 20);
  // Here the size is honest, but it is over the limit for a message.
  Bytes big(1500, 0);
  SetI32(big, 0, 1);
  SetI32(big, 4, 1500);
  // 12 announced bytes with 18 more behind them: accepted, but queued without the extra ones.
  Bytes padded = EncodeCharacterLeft(4);
  padded.resize(30, 0x55);
  Bytes unknown = EncodeOwnId(1);
  SetI32(unknown, 0, 5);
  for (const Bytes& m : {EncodeOwnId(42), tooLong, big, Bytes{1, 2, 3}, padded, unknown,
                         EncodeChatText("last")})
    ASSERT_TRUE(server.Send(m));
  // Seven messages go out and three are refused. The well-formed one at the end serves as a
  // marker: once it is out of the queue, the bad ones before it have been passed over as well.
  std::vector<Bytes> got;
  ASSERT_TRUE(Eventually([&] {
    Bytes m;
    while (client.PopMessage(m)) got.push_back(m);
    return got.size() >= 4;
  }));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], EncodeOwnId(42));
  EXPECT_EQ(got[1], EncodeCharacterLeft(4)) << "the copy is the announced size";
  EXPECT_EQ(got[2], unknown);
  EXPECT_EQ(got[3], EncodeChatText("last"));
  Bytes none;
  EXPECT_FALSE(client.PopMessage(none));

  // The server ends the session: the client says so, can no longer send, and
  // may connect again.
  EXPECT_EQ(client.TakeStatus(), NetStatus::kConnected);
  // The address is the resolved one in numbers, although the client was given "localhost".
  EXPECT_EQ(client.ServerAddress(), "127.0.0.1:" + std::to_string(server.Port()));
  server.DisconnectClient();
  ASSERT_TRUE(Eventually([&] { return client.State() == NetClient::kInitialised; }));
  EXPECT_EQ(client.TakeStatus(), NetStatus::kLost);
  // A status is handed out once, so a lost connection is not reported again.
  EXPECT_EQ(client.TakeStatus(), std::nullopt);
  EXPECT_FALSE(client.Send(EncodeHello(), true));
  // Once the server has let the old session go: a request from the same port
  // while it still winds that session down is refused.
  ASSERT_TRUE(server.WaitForDisconnect());
  ASSERT_TRUE(client.Connect("127.0.0.1", "Bob", server.Port()));
  ASSERT_TRUE(Eventually([&] { return client.State() == NetClient::kConnected; }));
  // Closing takes effect on the client's state at once, and the server is told of it too.
  client.Close();
  EXPECT_EQ(client.State(), NetClient::kInitialised);
  EXPECT_TRUE(server.WaitForDisconnect());
  client.Shutdown();
  EXPECT_EQ(client.State(), NetClient::kNotInitialised);
}

// The network thread fills the queue while this thread empties it. Each message carries its serial
// number as the id, so a lost, doubled or swapped one shows up.
TEST(NetClient, TheQueueKeepsOrderWhileBothThreadsUseIt) {
  NetClient client;
  ASSERT_TRUE(client.Init());
  TestGameServer server;
  ASSERT_TRUE(client.Connect("127.0.0.1", "Bob", server.Port()));
  ASSERT_TRUE(server.WaitForClient());
  ASSERT_TRUE(Eventually([&] { return client.State() == NetClient::kConnected; }));

  constexpr int kCount = 500;
  std::thread sender([&] {
    for (int i = 0; i < kCount; ++i) server.Send(EncodeOwnId(i));
  });
  std::vector<int> ids;
  // The limit lets the test fail when a message is lost instead of waiting forever: 100000 empty
  // turns of 100 microseconds are at least ten seconds.
  for (int spins = 0; spins < 100000 && ids.size() < kCount; ++spins) {
    Bytes m;
    if (client.PopMessage(m))
      ids.push_back(DecodeNetMessage(m)->id);
    else
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  // The join comes before the assertions, because a failed one returns from the test, and
  // destroying a thread that is still joinable ends the program.
  sender.join();
  ASSERT_EQ(ids.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(ids[static_cast<size_t>(i)], i);
}

// Nothing is popped until the flood is over, so the queue has to reach its limits and choose what
// to drop.
TEST(NetClient, AFloodKeepsTheQueueBoundedAndDropsOldMovementFirst) {
  NetClient client;
  ASSERT_TRUE(client.Init());
  TestGameServer server;
  ASSERT_TRUE(client.Connect("127.0.0.1", "Bob", server.Port()));
  ASSERT_TRUE(server.WaitForClient());
  ASSERT_TRUE(Eventually([&] { return client.State() == NetClient::kConnected; }));

  // This is the oldest message of all. If age alone decided, it would be the first to go.
  ASSERT_TRUE(server.Send(EncodeChatText("first")));
  constexpr int kFlood = 100000;
  size_t mostMessages = 0, mostBytes = 0;
  for (int i = 0; i < kFlood; ++i) {
    // The id starts again at 30000 to fit in 16 signed bits, so the serial number travels in
    // position.x. A float holds whole numbers up to 100000 exactly.
    server.Send(EncodeMovement(static_cast<int16_t>(i % 30000), {float(i), 0, 0}, {}, 0), false);
    // Looks at the queue 100 times while it is being filled, since a look at the end would miss a
    // limit that was broken for a while.
    if (i % 1000 == 0) {
      mostMessages = std::max(mostMessages, client.QueuedMessages());
      mostBytes = std::max(mostBytes, client.QueuedBytes());
    }
  }
  ASSERT_TRUE(server.Send(EncodeChatText("last")));
  ASSERT_TRUE(Eventually([&] { return client.TakeDropNotice(); }));
  EXPECT_FALSE(client.TakeDropNotice()) << "said once";
  EXPECT_LE(mostMessages, NetClient::kQueueMessages);
  EXPECT_LE(mostBytes, NetClient::kQueueBytes);

  // The other messages survive the flood in their order; the movement kept is
  // the newest and in order too.
  std::vector<std::string> chat;
  std::vector<float> moves;
  // Popping makes room for "last" if it is still on its way. Both lists keep growing from one try
  // to the next.
  ASSERT_TRUE(Eventually([&] {
    Bytes m;
    while (client.PopMessage(m)) {
      auto d = DecodeNetMessage(m);
      if (d->type == NetMessageType::kChatText) chat.push_back(d->text);
      if (d->type == NetMessageType::kMovement) moves.push_back(d->position.x);
    }
    return chat.size() == 2;
  }));
  EXPECT_EQ(chat, (std::vector<std::string>{"first", "last"}));
  ASSERT_FALSE(moves.empty());
  // Movement is sent unreliably and the queue drops some, so gaps are expected and only the order
  // is checked.
  EXPECT_TRUE(std::is_sorted(moves.begin(), moves.end()));
  // The oldest movement left must be from the second half of the flood, above 50000.
  EXPECT_GT(moves.front(), float(kFlood) / 2) << "the oldest went first";
}

TEST(NetClient, StrangersAreNotHeard) {
  NetClient client;
  ASSERT_TRUE(client.Init());
  TestGameServer server;
  ASSERT_TRUE(client.Connect("127.0.0.1", "Bob", server.Port()));
  ASSERT_TRUE(server.WaitForClient());
  ASSERT_TRUE(Eventually([&] { return client.State() == NetClient::kConnected; }));
  // The client's own port, which is where both strangers below send to.
  const uint16_t gamePort = client.LocalPort();
  ASSERT_NE(gamePort, 0);

  // A stranger's ENet host tries to connect to the game and talk as a server.
  ENetHost* stranger = enet_host_create(nullptr, 1, 2, 0, 0);
  ASSERT_TRUE(stranger);
  ENetAddress game{};
  enet_address_set_host_ip(&game, "127.0.0.1");
  game.port = gamePort;
  // The stranger gives the right application id, so a wrong id cannot be the reason for the
  // refusal.
  ENetPeer* peer = enet_host_connect(stranger, &game, 2, NetClient::kApplicationId);
  ASSERT_TRUE(peer);
  bool connected = false;
  // The request only goes out while the host is being serviced. 50 turns of 10 ms give it about
  // half a second to be answered.
  for (int i = 0; i < 50 && !connected; ++i) {
    ENetEvent e;
    if (enet_host_service(stranger, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_CONNECT)
      connected = true;
  }
  EXPECT_FALSE(connected) << "the game accepts no incoming connection";
  enet_host_destroy(stranger);

  // Raw datagrams with the messages' bytes are not messages either.
  const int udp = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(gamePort);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // As messages these would decode, but they lack the ENet framing and do not come from the
  // connected server.
  for (const Bytes& m : {EncodeChatText("I am your server"), EncodeOwnId(666)})
    sendto(udp, m.data(), m.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  close(udp);

  // The server is still heard; nothing else was.
  ASSERT_TRUE(server.Send(EncodeChatText("real")));
  Bytes m;
  // Had a stranger's message been queued, it would come out here in place of "real" or be left for
  // the pop after it.
  ASSERT_TRUE(Eventually([&] { return client.PopMessage(m); }));
  EXPECT_EQ(DecodeNetMessage(m)->text, "real");
  EXPECT_FALSE(client.PopMessage(m));
  EXPECT_EQ(client.State(), NetClient::kConnected);
}

TEST(NetClient, AnAddressWhereNobodyAnswersIsGivenUp) {
  // A port that was just free: nothing listens there.
  uint16_t port;
  {
    // The server goes away at the end of this block and frees its port, while the number is kept.
    TestGameServer gone;
    port = gone.Port();
  }
  NetClient client;
  ASSERT_TRUE(client.Init());
  // Connect succeeds although nobody is there: it only starts the attempt, and the failure arrives
  // later as a status.
  ASSERT_TRUE(client.Connect("127.0.0.1", "Bob", port));
  std::optional<NetStatus> status;
  // Waits at most about eight seconds, so the client has to give up sooner than that.
  for (int i = 0; i < 800 && !status; ++i) {
    status = client.TakeStatus();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // An empty status is not equal to any value, so running out of time fails here too.
  EXPECT_EQ(status, NetStatus::kNoAnswer);
  EXPECT_EQ(client.State(), NetClient::kInitialised);
}

TEST(NetClient, HostsThatAreNoAddressAreRefused) {
  NetClient client;
  ASSERT_TRUE(client.Init());
  // The port is a valid number, so only the empty host can be refused. The state must not be left
  // at connecting.
  EXPECT_FALSE(client.Connect("", "Bob", 1));
  EXPECT_EQ(client.State(), NetClient::kInitialised);
}

}  // namespace
