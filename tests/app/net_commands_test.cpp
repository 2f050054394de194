// The network in a started game (Null back end, a flat fixture level): the
// console commands that open the game-server and chat connections and what
// they report, the handling of the server's messages, the network list they
// fill, and the position broadcast.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/frame_loop.h"
#include "app/game_app.h"
#include "entities/avatar.h"
#include "support/net_servers.h"
#include "support/started_game.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

class NetCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFlatLevel();
    ASSERT_TRUE(StartNullGame(app, "..\\maps\\flat.ini"));
  }

  // A line typed into the console (which appends the line feed).
  void Type(const std::string& line) {
    UiEvent e;
    e.identifier = "IDCONSOLE";
    e.sender = app.Console();
    e.type = 1;
    e.text = line + "\n";
    app.OnUiEvent(e);
  }

  const std::string& NewestLine() {
    return app.Console()->Line(ConsoleWindow::kLineCount - 1);
  }

  // Whether a line with exactly this text is on the console.
  bool PrintedLine(const std::string& text) {
    for (int i = 0; i < ConsoleWindow::kLineCount; ++i)
      if (app.Console()->Line(i) == text) return true;
    return false;
  }

  // Polls (as the frame loop does) until the condition holds, at most 5 s.
  template <typename F>
  bool PollUntil(F condition, int timeoutMs = 5000) {
    for (int i = 0; i < timeoutMs / 5; ++i) {
      app.PollNetwork();
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  void JoinGameServer(TestGameServer& server) {
    Type("connect 127.0.0.1:" + std::to_string(server.Port()) + " Bob");
    ASSERT_TRUE(server.WaitForClient());
    ASSERT_TRUE(PollUntil([&] { return app.Network().State() == NetClient::kConnected; }));
  }

  TempGameDir dir;
  GameApp app;
};

TEST_F(NetCommands, ConnectAnnouncesThePlayerOnceTheServerAnswers) {
  TestGameServer server;
  JoinGameServer(server);
  EXPECT_EQ(app.PlayerName(), "Bob");
  app.PollNetwork();
  auto hello = server.Receive();
  ASSERT_TRUE(hello);
  EXPECT_EQ(*hello, EncodeHello());
  auto name = server.Receive();
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, EncodePlayerName("Bob"));
  auto character = server.Receive();
  ASSERT_TRUE(character);
  EXPECT_EQ(*character, EncodeNewCharacter("NPC", "Terrorist", 0));
  EXPECT_FALSE(server.Receive(100)) << "announced once";

  EXPECT_TRUE(PrintedLine("Connected to the game server at 127.0.0.1:" +
                          std::to_string(server.Port())));

  Type("disconnect");
  EXPECT_TRUE(server.WaitForDisconnect());
  EXPECT_EQ(app.Network().State(), NetClient::kInitialised);
  EXPECT_EQ(NewestLine(), "Disconnected from the game server at 127.0.0.1:" +
                              std::to_string(server.Port()));
}

TEST_F(NetCommands, ConnectSaysWhenNobodyAnswersAndWhenTheServerGoes) {
  uint16_t port;
  {
    TestGameServer gone;
    port = gone.Port();
  }
  Type("connect 127.0.0.1:" + std::to_string(port) + " Bob");
  const std::string noAnswer =
      "connect: no answer from 127.0.0.1:" + std::to_string(port) + " within 5 seconds";
  ASSERT_TRUE(PollUntil([&] { return PrintedLine(noAnswer); }, 8000));

  for (const char* bad : {"connect 127.0.0.1:0 Bob", "connect 127.0.0.1:65536 Bob",
                          "connect 127.0.0.1:x Bob"}) {
    Type(bad);
    EXPECT_NE(NewestLine().find("has no port 1..65535"), std::string::npos) << bad;
  }

  auto server = std::make_unique<TestGameServer>();
  JoinGameServer(*server);
  ASSERT_TRUE(server->Send(EncodeNewCharacter("avatar", "Ann", 4)));
  ASSERT_TRUE(PollUntil([&] { return app.GetWorld().FindById(4) != nullptr; }));
  server->DisconnectClient();
  ASSERT_TRUE(PollUntil([&] { return PrintedLine("Lost the connection to the game server at 127.0.0.1:" +
                                                 std::to_string(server->Port())); }));
  EXPECT_EQ(app.GetWorld().NetworkedCount(), 0u) << "the other players went with the server";
}

TEST_F(NetCommands, ConnectWithTooFewWordsGoesToTheScriptConsole) {
  Type("connect 127.0.0.1");
  EXPECT_EQ(app.Network().State(), NetClient::kInitialised);
  EXPECT_NE(NewestLine().find("command not found"), std::string::npos) << NewestLine();
}

TEST_F(NetCommands, ServerMessagesFillTheNetworkList) {
  TestGameServer server;
  JoinGameServer(server);
  Bytes unknown = EncodeOwnId(1);
  unknown[0] = 5;
  Bytes broken = EncodeMovement(9, {}, {}, 0);
  broken[4] = 0;  // size 0
  for (const Bytes& m : {EncodeChatText("welcome\x07"), EncodeOwnId(70000), unknown,
                         EncodeNewCharacter("avatar", "Ann", 9), broken,
                         EncodeMovement(9, {50, 3, 60}, {1, 0, 2}, 1.25f)})
    ASSERT_TRUE(server.Send(m));

  // All that waits is handled in one poll.
  ASSERT_TRUE(PollUntil([&] {
    Entity* e = app.GetWorld().FindById(9);
    return e && e->placement.yaw == 1.25f;
  }));
  EXPECT_TRUE(PrintedLine("welcome "));
  EXPECT_EQ(app.GetWorld().GetAvatar().id, 70000);
  Entity* other = app.GetWorld().FindById(9);
  EXPECT_NE(dynamic_cast<Avatar*>(other), nullptr) << "a player is a figure";
  EXPECT_EQ(other->name, "Ann");
  EXPECT_EQ(other->placement.position.x, 50) << "more than 10 away: jumps there";
  EXPECT_EQ(other->placement.position.y, 3);
  EXPECT_EQ(other->placement.position.z, 60);

  // Announced again: the same entity, renamed.
  ASSERT_TRUE(server.Send(EncodeNewCharacter("avatar", "Annie", 9)));
  ASSERT_TRUE(PollUntil([&] { return other->name == "Annie"; }));
  EXPECT_EQ(app.GetWorld().NetworkedCount(), 1u);
  EXPECT_EQ(app.GetWorld().FindById(9), other);

  // Close by and walking, only y and yaw are taken; standing, the position
  // too; a stranger's move is dropped.
  ASSERT_TRUE(server.Send(EncodeMovement(9, {52, 4, 61}, {1, 0, 0}, 2)));
  ASSERT_TRUE(PollUntil([&] { return other->placement.yaw == 2; }));
  EXPECT_EQ(other->placement.position.x, 50);
  EXPECT_EQ(other->placement.position.y, 4);
  ASSERT_TRUE(server.Send(EncodeMovement(9, {53, 4, 62}, {0, 0, 0}, 3)));
  ASSERT_TRUE(server.Send(EncodeMovement(10, {0, 0, 0}, {0, 0, 0}, 0)));
  ASSERT_TRUE(PollUntil([&] { return other->placement.yaw == 3; }));
  EXPECT_EQ(other->placement.position.x, 53);
  // Sent only now: one poll may take the move and the leave, and other with it.
  ASSERT_TRUE(server.Send(EncodeCharacterLeft(9)));
  ASSERT_TRUE(PollUntil([&] { return app.GetWorld().FindById(9) == nullptr; }));

  // The broadcast carries the low 16 bits of the id from message 7.
  // None has gone yet: the first goes once the clock is past 100 ms.
  while (TimeMs() <= 100) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  app.SetFixedStep(0.016f);
  app.AdvanceClock();
  app.StepWorld();
  std::optional<NetMessage> sent;
  for (int i = 0; i < 10 && !sent; ++i) {
    auto packet = server.Receive();
    ASSERT_TRUE(packet);
    auto m = DecodeNetMessage(*packet);
    if (m && m->type == NetMessageType::kMovement) sent = m;
  }
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->id, 70000 & 0xffff);
  EXPECT_EQ(sent->position.x, app.GetWorld().GetAvatar().placement.position.x);
  EXPECT_EQ(sent->yaw, app.GetWorld().GetAvatar().placement.yaw);
  // Not again within 100 ms.
  app.StepWorld();
  EXPECT_FALSE(server.Receive(30));
}

TEST_F(NetCommands, ANetworkedAvatarKeepsItsWeaponThroughLoadmapAndRestart) {
  dir.Write("art/characters/avatar.ini", "[weapon]\nweapon=..\\art\\pistol.ini\n");
  dir.Write("art/pistol.ini", "[weapon]\nammo=5\nmax_clip_ammo=5\n");
  TestGameServer server;
  JoinGameServer(server);
  ASSERT_TRUE(server.Send(EncodeNewCharacter("avatar", "Alice", 9)));
  ASSERT_TRUE(PollUntil([&] { return app.GetWorld().FindById(9) != nullptr; }));
  Entity* other = app.GetWorld().FindById(9);
  Entity* pistol = other->CurrentChild();
  ASSERT_NE(pistol, nullptr);
  ASSERT_EQ(app.GetWorld().Placed(0), pistol) << "registered in the placed table";

  // Neither a map load ("..\maps\mountains.ini" is not there) nor a restart
  // touches the network list, nor what its entities hold.
  app.SetFixedStep(0.05f);
  auto frames = [&] {
    for (int i = 0; i < 3; ++i) {
      app.AdvanceClock();
      app.StepWorld();
      app.Render();
    }
  };
  Type("loadmap");
  frames();
  app.GetWorld().Restart();
  frames();
  ASSERT_EQ(app.GetWorld().FindById(9), other);
  EXPECT_EQ(other->CurrentChild(), pistol);
  EXPECT_EQ(app.GetWorld().Placed(0), pistol);

  // A weapon goes with its holder.
  ASSERT_TRUE(server.Send(EncodeCharacterLeft(9)));
  ASSERT_TRUE(PollUntil([&] { return app.GetWorld().FindById(9) == nullptr; }));
  EXPECT_EQ(app.GetWorld().Placed(0), nullptr);
  frames();
}

TEST_F(NetCommands, AThousandAnnouncementsStopAtTheNetworkListsCap) {
  dir.Write("art/characters/avatar.ini", "[weapon]\nweapon=..\\art\\pistol.ini\n");
  dir.Write("art/pistol.ini", "[weapon]\nammo=5\nmax_clip_ammo=5\n");
  TestGameServer server;
  JoinGameServer(server);
  // Half of them repeat the ids of the first ones.
  for (int i = 0; i < 1000; ++i)
    ASSERT_TRUE(server.Send(EncodeNewCharacter("avatar", "x", i < 500 ? i % 40 : i)));
  ASSERT_TRUE(server.Send(EncodeChatText("done")));
  ASSERT_TRUE(PollUntil([&] { return PrintedLine("done"); }));
  EXPECT_EQ(app.GetWorld().NetworkedCount(), World::kMaxNetworked);
  int placed = 0;
  for (int slot = 0; slot < World::kPlacedSlots; ++slot) placed += app.GetWorld().Placed(slot) != nullptr;
  EXPECT_EQ(placed, static_cast<int>(World::kMaxNetworked)) << "one pistol each, no more";
  int full = 0;
  for (int i = 0; i < ConsoleWindow::kLineCount; ++i)
    full += app.Console()->Line(i).find("The network list is full") != std::string::npos;
  EXPECT_EQ(full, 1) << "said once";
}

TEST_F(NetCommands, TelsayAndChatLines) {
  TestChatServer chat;
  Type("telconnect 127.0.0.1 " + std::to_string(chat.Port()));
  ASSERT_TRUE(chat.Accept());
  ASSERT_TRUE(app.Chat().IsConnected());

  Type("telsay hello");
  EXPECT_EQ(chat.Read(8), "hello\n\r\n");
  EXPECT_EQ(chat.ReadFor(50), "");

  ASSERT_TRUE(chat.Send("\x1b[31mhello\n"));
  ASSERT_TRUE(PollUntil([&] { return NewestLine() == "`600`hello"; })) << NewestLine();
  ASSERT_TRUE(chat.Send("\n"));  // an empty line prints nothing
  ASSERT_TRUE(chat.Send("\x1b[0mbye\r\n"));
  ASSERT_TRUE(PollUntil([&] { return NewestLine() == "`777`bye "; })) << NewestLine();
  EXPECT_NE(app.Console()->Line(ConsoleWindow::kLineCount - 2), "");
  EXPECT_EQ(app.Console()->Line(ConsoleWindow::kLineCount - 2), "`600`hello");

  for (const char* port : {"0", "99999999999999999999", "-5", "chat"}) {
    Type(std::string("telconnect 127.0.0.1 ") + port);
    EXPECT_FALSE(app.Chat().IsConnected()) << port;
    EXPECT_NE(NewestLine().find("telconnect: cannot connect"), std::string::npos) << NewestLine();
  }
}

TEST_F(NetCommands, TheNetworkIsPolledWhileTheGameIsMinimised) {
  TestChatServer chat;
  Type("telconnect 127.0.0.1 " + std::to_string(chat.Port()));
  ASSERT_TRUE(chat.Accept());
  ASSERT_TRUE(chat.Send("one\ntwo\nthree\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  // Minimised on the first pass, restored on the twentieth, one frame drawn:
  // one line is read per pass, so at least two came while minimised.
  FrameLoopOptions options;
  options.frames = 1;
  for (auto [pass, what] : {std::pair{0, "minimize"}, std::pair{20, "restore"}}) {
    ReplayEvent e;
    e.frame = pass;
    e.kind = ReplayEvent::Kind::Window;
    e.text = what;
    options.replay.push_back(e);
  }
  FrameLoop loop(app, nullptr, options);
  loop.Run();
  EXPECT_EQ(loop.FramesDone(), 1);
  const ConsoleWindow& console = *app.Console();
  EXPECT_EQ(console.Line(ConsoleWindow::kLineCount - 3), "one");
  EXPECT_EQ(console.Line(ConsoleWindow::kLineCount - 2), "two");
  EXPECT_EQ(console.Line(ConsoleWindow::kLineCount - 1), "three");
  EXPECT_EQ(app.Network().State(), NetClient::kInitialised) << "the restore kept the client";
}

}  // namespace
