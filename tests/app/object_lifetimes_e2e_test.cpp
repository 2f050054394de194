// Objects that others point at, deleted under them as a player deletes them:
// the cut scene's camera on a gunman when "loadmap" replaces the level or R
// restarts it after the player's death, and a networked player's avatar with
// the rifle it holds through both. Each of these runs used to read freed
// memory (the sanitizer build stops there with an error).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/paths.h"
#include "net/net_client.h"
#include "support/map_writer.h"
#include "support/net_servers.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "world/object_map.h"

namespace {

// A flat level with the shipped player and one shipped gunman, "gun1", a few
// paces north of the player and facing him; the opening scene is a stand-in
// that only points the camera at the gunman, as the shipped one does halfway.
class ObjectLifetimes : public ::testing::Test {
 protected:
  void SetUp() override {
    game = InstallGame(dir, {"art", "system"});
    dir.Write("scripts/intro.shil", "SetCameraTarget(\"gun1\");\n");
    ObjectMap map;
    map.types = {"..\\art\\characters\\avatar.ini", "..\\art\\characters\\terrorist.ini"};
    // 32 samples 4 units apart: the gunman stands 19 units from the player.
    map.placements = {{0, 0.5f, 0.5f, 0, ""}, {1, 0.5f, 0.35f, 180, "gun1"}};
    std::string bytes, error;
    ASSERT_TRUE(EncodeObjectMap(map, bytes, error)) << error;
    ASSERT_TRUE(paths::WriteFileAtomic("..\\maps\\objects.m4d", bytes));
    MapSpec spec;
    spec.objectmap = "..\\maps\\objects.m4d";
    WriteMap("..\\maps\\canyon.ini", spec, 32, 32, [](int, int) -> uint8_t { return 40; },
             [](int, int) -> uint8_t { return 0; });
  }

  ProgramResult Play(int frames, const std::string& replay) {
    dir.Write("replay.txt", replay);
    return RunProgram(game, {"--no-launcher", "--renderer", "null", "--frames",
                             std::to_string(frames), "--fixed-dt", "0.05", "--replay",
                             (dir.Root() / "replay.txt").string()});
  }

  TempGameDir dir;
  std::string game;
};

// The console opens with the backquote and takes keys once clicked into.
std::string TypeAt(int frame, const std::string& line) {
  const std::string f = std::to_string(frame);
  return f + " text `\n" + f + " button down left 100 800\n" + f + " button up left 100 800\n" +
         std::to_string(frame + 1) + " text " + line + "\n" + std::to_string(frame + 1) +
         " key down Return\n" + std::to_string(frame + 2) + " key up Return\n";
}

// Typed into the console, already open, at the frame.
std::string TypeMore(int frame, const std::string& line) {
  const std::string f = std::to_string(frame);
  return f + " text " + line + "\n" + f + " key down Return\n" + std::to_string(frame + 1) +
         " key up Return\n";
}

// The game joins a fake server on the loopback, which announces another
// player, "Bea", whose avatar carries the shipped rifle. While the game is
// minimised (a pass a millisecond or more, the network polled, the world
// still) the connection and the announcement have time to arrive.
class NetworkedAvatarLifetimes : public ObjectLifetimes {
 protected:
  static constexpr int kMinimised = 3000;  // passes

  // The replay's opening: "connect" typed at frame 5, the console left open,
  // the game minimised from frame 10; its next pass is `Resumed()`.
  std::string Connect() const {
    return TypeAt(5, "connect 127.0.0.1:" + std::to_string(server.Port()) + " Ann") +
           "10 window minimize\n" + std::to_string(Resumed() - 1) + " window restore\n";
  }
  static int Resumed() { return 10 + kMinimised; }

  // Plays the replay while the fake server answers the game.
  ProgramResult PlayConnected(int frames, const std::string& replay) {
    ProgramResult r;
    std::thread game([&] { r = Play(frames, replay); });
    if (server.WaitForClient(60000)) {
      server.Send(EncodeOwnId(1));
      server.Send(EncodeNewCharacter("avatar", "Bea", 9));
    }
    game.join();
    return r;
  }

  TestGameServer server;
};

// The lines "players" printed for Bea holding her rifle and pistol (wherever she has
// fallen to: the server sent no movement).
int ArmedBeaLines(const std::string& out) {
  int n = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    n += line.starts_with("Bea (id 9) at ") && line.ends_with(", holding 2");  // rifle, pistol
  return n;
}

TEST_F(ObjectLifetimes, LoadmapReplacesTheLevelUnderTheCutScenesCamera) {
  // "loadmap" loads "..\maps\mountains.ini", which this folder lacks: the
  // level goes and nothing replaces it, the camera keeps looking.
  ProgramResult r = Play(20, TypeAt(5, "loadmap"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\nframes 20 "), std::string::npos) << r.out;
}

TEST_F(ObjectLifetimes, RestartAfterDeathUnderTheCutScenesCamera) {
  // Out of the menu, then R held: the gunman shoots the player dead and the
  // first frame after that restarts the level.
  ProgramResult r = Play(400, "2 key down Escape\n3 key up Escape\n5 key down R\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\nframes 400 "), std::string::npos) << r.out;
}

TEST_F(NetworkedAvatarLifetimes, LoadmapKeepsTheOtherPlayerAndWhatSheHolds) {
  const int at = Resumed();
  ProgramResult r = PlayConnected(
      40, Connect() + TypeMore(at + 2, "players") + TypeMore(at + 5, "loadmap") +
              TypeMore(at + 10, "players"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Connected to the game server at 127.0.0.1:"), std::string::npos)
      << r.out;
  EXPECT_EQ(ArmedBeaLines(r.out), 2) << "before the map load and after it\n" << r.out;
  EXPECT_NE(r.out.find("\nframes 40 "), std::string::npos) << r.out;
}

TEST_F(NetworkedAvatarLifetimes, RestartAfterDeathKeepsTheOtherPlayerAndWhatSheHolds) {
  // Out of the menu first, the console closed again once back, then R held:
  // the gunman shoots the player dead and the first frame after that
  // restarts the level; "players" near the end.
  const int at = Resumed();
  ProgramResult r = PlayConnected(
      400, "2 key down Escape\n3 key up Escape\n" + Connect() + std::to_string(at) +
               " text `\n" + std::to_string(at + 1) + " key down R\n" +
               TypeAt(at + 380, "players"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ArmedBeaLines(r.out), 1) << r.out;
  EXPECT_NE(r.out.find("\nframes 400 "), std::string::npos) << r.out;
}

}  // namespace
