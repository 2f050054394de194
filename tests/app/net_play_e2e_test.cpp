// Network play end to end on the loopback: the game server and two headless
// games (Null renderer) in which each player walks and sees the other's
// avatar, named, where the other stopped, until the other quits. Then a game
// under attack: strangers that write to its port are not heard, and a server
// that floods it leaves its memory within a fixed bound.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "app/game_app.h"
#include "entities/avatar.h"
#include "support/net_servers.h"
#include "support/server_process.h"
#include "support/started_game.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Type(GameApp& app, const std::string& line) {
  UiEvent e;
  e.identifier = "IDCONSOLE";
  e.sender = app.Console();
  e.type = 1;
  e.text = line + "\n";
  app.OnUiEvent(e);
}

bool Printed(GameApp& app, const std::string& text) {
  for (int i = 0; i < ConsoleWindow::kLineCount; ++i)
    if (app.Console()->Line(i).find(text) != std::string::npos) return true;
  return false;
}

// One pass of the frame loop with a fixed step, as a headless run makes it.
void Frame(GameApp& app) {
  app.PollNetwork();
  app.AdvanceClock();
  app.StepWorld();
  app.Render();
}

// Runs frames of the games until the condition holds, at most timeoutMs.
template <typename F>
bool FramesUntil(std::initializer_list<GameApp*> games, F condition, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    for (GameApp* g : games) Frame(*g);
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

class NetPlay : public ::testing::Test {
 protected:
  void SetUp() override { WriteFlatLevel(); }

  std::unique_ptr<GameApp> Started() {
    auto app = std::make_unique<GameApp>();
    EXPECT_TRUE(StartNullGame(*app, "..\\maps\\flat.ini"));
    app->SetFixedStep(0.016f);
    return app;
  }

  TempGameDir dir;
};

TEST_F(NetPlay, TwoPlayersSeeEachOtherWalkAndLeave) {
  ServerProcess server;
  ASSERT_NE(server.Port(), 0);
  auto ann = Started(), ben = Started();
  const std::string address = "127.0.0.1:" + std::to_string(server.Port());
  Type(*ann, "connect " + address + " Ann");
  Type(*ben, "connect " + address + " Ben");
  ASSERT_TRUE(FramesUntil({ann.get(), ben.get()}, [&] {
    return ann->GetWorld().NetworkedCount() == 1 && ben->GetWorld().NetworkedCount() == 1;
  }));
  EXPECT_TRUE(Printed(*ann, "Connected to the game server at " + address));

  // Ann walks forward, Ben turns and walks the other way, then both stop.
  ben->GetWorld().GetAvatar().placement.yaw = 3.0f;
  for (int i = 0; i < 60; ++i) {
    ann->GetWorld().GetAvatar().Walk(ann->GetWorld().GetAvatar().maxSpeed, 0);
    ben->GetWorld().GetAvatar().Walk(ben->GetWorld().GetAvatar().maxSpeed, 0);
    Frame(*ann);
    Frame(*ben);
  }
  ann->GetWorld().GetAvatar().Walk(0, 0);
  ben->GetWorld().GetAvatar().Walk(0, 0);
  const int annId = ann->GetWorld().GetAvatar().id, benId = ben->GetWorld().GetAvatar().id;
  ASSERT_NE(annId, benId);

  // Each sees the other's avatar, named, where the other now stands.
  auto seesAt = [](GameApp& viewer, int id, GameApp& walker) {
    Entity* e = viewer.GetWorld().FindById(id);
    const Placement& there = walker.GetWorld().GetAvatar().placement;
    return e && Length(e->placement.position - there.position) < 0.5f &&
           std::abs(e->placement.yaw - there.yaw) < 1e-4f;
  };
  ASSERT_TRUE(FramesUntil({ann.get(), ben.get()},
                          [&] { return seesAt(*ben, annId, *ann) && seesAt(*ann, benId, *ben); }));
  Entity* annSeen = ben->GetWorld().FindById(annId);
  EXPECT_NE(dynamic_cast<Avatar*>(annSeen), nullptr) << "a figure, not a plain entity";
  EXPECT_EQ(annSeen->name, "Ann");
  EXPECT_EQ(ann->GetWorld().FindById(benId)->name, "Ben");
  EXPECT_EQ(ann->GetWorld().NetworkedCount(), 1u);
  EXPECT_EQ(ben->GetWorld().NetworkedCount(), 1u);
  EXPECT_GT(Length(ann->GetWorld().GetAvatar().placement.position -
                   ben->GetWorld().GetAvatar().placement.position),
            10.0f)
      << "they did walk apart";

  // Ann quits; her avatar leaves Ben's world.
  ann.reset();
  ASSERT_TRUE(FramesUntil({ben.get()}, [&] { return ben->GetWorld().NetworkedCount() == 0; }));
  EXPECT_TRUE(Printed(*ben, "Ann left"));
}

TEST_F(NetPlay, StrangersWritingToTheGamesPortAreNotHeard) {
  auto game = Started();
  TestGameServer server;
  Type(*game, "connect 127.0.0.1:" + std::to_string(server.Port()) + " Bob");
  ASSERT_TRUE(server.WaitForClient());
  ASSERT_TRUE(FramesUntil({game.get()}, [&] { return game->Network().State() == NetClient::kConnected; }));
  ASSERT_TRUE(server.Send(EncodeOwnId(5)));
  ASSERT_TRUE(FramesUntil({game.get()}, [&] { return game->GetWorld().GetAvatar().id == 5; }));

  // An ENet peer that tries to join the game as its server, and raw
  // datagrams with the messages' bytes.
  ENetHost* stranger = enet_host_create(nullptr, 1, 2, 0, 0);
  ASSERT_TRUE(stranger);
  ENetAddress to{};
  enet_address_set_host_ip(&to, "127.0.0.1");
  to.port = game->Network().LocalPort();
  ASSERT_TRUE(enet_host_connect(stranger, &to, 2, NetClient::kApplicationId));
  const int udp = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in raw{};
  raw.sin_family = AF_INET;
  raw.sin_port = htons(to.port);
  raw.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool strangerConnected = false;
  for (int i = 0; i < 100; ++i) {
    for (const Bytes& m : {EncodeChatText("I am your server"), EncodeOwnId(666),
                           EncodeNewCharacter("avatar", "ghost", 3)})
      sendto(udp, m.data(), m.size(), 0, reinterpret_cast<const sockaddr*>(&raw), sizeof raw);
    ENetEvent e;
    if (enet_host_service(stranger, &e, 2) > 0 && e.type == ENET_EVENT_TYPE_CONNECT)
      strangerConnected = true;
    Frame(*game);
  }
  close(udp);
  enet_host_destroy(stranger);
  EXPECT_FALSE(strangerConnected);
  EXPECT_FALSE(Printed(*game, "I am your server"));
  EXPECT_EQ(game->GetWorld().GetAvatar().id, 5);
  EXPECT_EQ(game->GetWorld().NetworkedCount(), 0u);
  EXPECT_EQ(game->Network().State(), NetClient::kConnected);
}

TEST_F(NetPlay, AFloodingServerLeavesTheGamesMemoryBounded) {
  auto game = Started();
  TestGameServer server;
  Type(*game, "connect 127.0.0.1:" + std::to_string(server.Port()) + " Bob");
  ASSERT_TRUE(server.WaitForClient());
  ASSERT_TRUE(server.Send(EncodeNewCharacter("avatar", "Fast", 7)));
  ASSERT_TRUE(FramesUntil({game.get()}, [&] { return game->GetWorld().FindById(7) != nullptr; }));
  const size_t before = ResidentBytes();

  // 100 000 messages of 100 bytes (the size field says 46: a movement with
  // padding), while the game runs its frames.
  std::atomic<bool> done = false;
  std::thread flood([&] {
    Bytes m = EncodeMovement(7, {10, 0, 10}, {}, 0);
    m.resize(100, 0);
    for (int i = 0; i < 100000; ++i) server.Send(m, i % 2 == 0);
    server.Send(EncodeChatText("flood over"));
    done = true;
  });
  size_t most = 0;
  while (!done) {
    Frame(*game);
    most = std::max(most, game->Network().QueuedBytes());
  }
  flood.join();
  ASSERT_TRUE(FramesUntil({game.get()}, [&] { return Printed(*game, "flood over"); }, 20000));
  EXPECT_LE(most, NetClient::kQueueBytes);
  // The queue's bound, ENet's own buffers and slack for the allocator. (The
  // address sanitizer keeps freed memory in quarantine: no bound to read.)
#ifndef __SANITIZE_ADDRESS__
  EXPECT_LT(ResidentBytes(), before + 32u * 1024 * 1024);
#else
  (void)before;
#endif
  EXPECT_EQ(game->GetWorld().NetworkedCount(), 1u);
}

}  // namespace
