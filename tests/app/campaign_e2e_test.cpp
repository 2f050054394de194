// The campaign as shipped, played through on the Null renderer with fixed
// steps: the canyon's guardian woken, fought and killed, the closing scene
// and the mountains after it; the mountains' crystals gathered, the summit
// camp reached and the end screen. The player is put in place with "goto"
// and kept alive with "mohealth"; the rest is the levels' own scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/paths.h"
#include "support/console_replay.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "world/object_map.h"

namespace {

class Campaign : public ::testing::Test {
 protected:
  void SetUp() override { game = InstallGame(dir, {"art", "maps", "scripts", "system"}); }

  ProgramResult Play(const std::string& level, int frames, const std::string& replay) {
    dir.Write("replay.txt", replay);
    return RunProgram(game, {"--no-launcher", "--renderer", "null", "--mode", "640x480", "--level",
                             level, "--frames", std::to_string(frames), "--fixed-dt", "0.05",
                             "--replay", (dir.Root() / "replay.txt").string()});
  }

  // The names the level's object map gives the placements of a type.
  std::vector<std::string> NamesOf(const std::string& objectMap, const std::string& type) {
    ObjectMap map;
    std::string error;
    EXPECT_TRUE(ReadObjectMapFile(objectMap, map, error)) << error;
    std::vector<std::string> names;
    for (const ObjectPlacement& p : map.placements)
      if (p.type >= 0 && size_t(p.type) < map.types.size() &&
          paths::EqualsIgnoreCase(map.types[size_t(p.type)], type))
        names.push_back(p.name);
    return names;
  }

  TempGameDir dir;
  std::string game;
};

// Escape skips the opening scene and closes the menu; the player cannot die.
const std::string kStart = "2 key down Escape\n3 key up Escape\n" + TypeAt(10, "mohealth");

// Where in the output a line starts, or npos.
size_t LineAt(const std::string& out, const std::string& line) { return out.find("\n" + line); }

TEST_F(Campaign, KillingTheGuardianCompletesTheCanyonAndTheMountainsLoad) {
  // Before the guardian, looking at it; the trigger held with a reload every
  // three seconds until every round is spent.
  std::string replay = kStart + TypeAt(15, "goto boss") + TypeAt(20, "status");
  replay += "30 button down left 320 240\n";
  for (int f = 100; f < 1000; f += 60)
    replay += std::to_string(f) + " key down R\n" + std::to_string(f + 1) + " key up R\n";
  replay += "1000 button up left 320 240\n" + TypeAt(1590, "status");
  ProgramResult r = Play("..\\maps\\canyon.ini", 1600, replay);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const size_t woke = LineAt(r.out, "The water heaves. The guardian of the lake rises from the shore!");
  const size_t fury = LineAt(r.out, "The guardian roars in fury and calls its men!");
  const size_t done = LineAt(r.out, "On to the mountains.");
  // The mountains' own opening scene, played through to its words.
  const size_t loaded = LineAt(r.out, "The air is thin and cold up here.");
  ASSERT_NE(woke, std::string::npos) << r.out;
  ASSERT_NE(fury, std::string::npos) << r.out;
  ASSERT_NE(done, std::string::npos) << r.out;
  ASSERT_NE(loaded, std::string::npos) << r.out;
  EXPECT_LT(woke, fury);
  EXPECT_LT(fury, done);
  EXPECT_LT(done, loaded);

  std::vector<Status> s = StatusLines(r.out);
  ASSERT_EQ(s.size(), 2u) << r.out;
  EXPECT_GE(s[0].enemies, 13) << "the canyon's gunmen and its guardian";
  const size_t mountainsGunmen = NamesOf("..\\maps\\mountains\\objects.m4d", "..\\art\\characters\\terrorist.ini").size();
  EXPECT_EQ(s[1].enemies, static_cast<int>(mountainsGunmen)) << "the mountains' own, all standing";
}

TEST_F(Campaign, TheGuardianSettlesAgainWhenThePlayerGoesFarOff) {
  // Woken, left for the head of the canyon, and woken again on the way back.
  ProgramResult r = Play("..\\maps\\canyon.ini", 80,
                         kStart + TypeAt(15, "goto boss 200") + TypeAt(30, "goto g01") +
                             TypeAt(50, "goto boss 200"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string woke = "The water heaves. The guardian of the lake rises from the shore!";
  const size_t first = r.out.find(woke);
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(woke, first + 1), std::string::npos) << r.out;
}

TEST_F(Campaign, TheCrystalsAndTheSummitCampWinTheGame) {
  const std::vector<std::string> crystals =
      NamesOf("..\\maps\\mountains\\objects.m4d", "..\\art\\objects\\decoration\\crystal.ini");
  ASSERT_GE(crystals.size(), 5u);
  // Every crystal but the last, then up to the camp: not won yet. Then the
  // last one, and the camp again.
  std::string replay = kStart;
  int frame = 20;
  auto pickUp = [&](const std::string& name) {
    replay += TypeAt(frame, "goto " + name + " 5");
    replay += std::to_string(frame + 5) + " key down E\n" + std::to_string(frame + 6) + " key up E\n";
    frame += 15;
  };
  for (size_t i = 0; i + 1 < crystals.size(); ++i) pickUp(crystals[i]);
  replay += TypeAt(frame, "goto camp 20");
  frame += 20;
  pickUp(crystals.back());
  replay += TypeAt(frame, "goto camp 20");
  ProgramResult r = Play("..\\maps\\mountains.ini", frame + 300, replay);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  int picked = 0;
  for (size_t at = r.out.find("Picked up a glowing crystal."); at != std::string::npos;
       at = r.out.find("Picked up a glowing crystal.", at + 1))
    ++picked;
  EXPECT_EQ(picked, static_cast<int>(crystals.size())) << r.out;
  const size_t early = LineAt(r.out, "The camp at last, but 1 crystal still out by the lake.");
  ASSERT_NE(early, std::string::npos) << r.out;
  const size_t last = LineAt(r.out, "That was the last crystal. Now up to the camp on the summit!");
  const size_t won = LineAt(r.out, "You have won");
  ASSERT_NE(last, std::string::npos) << r.out;
  ASSERT_NE(won, std::string::npos) << r.out;
  EXPECT_LT(early, last);
  EXPECT_LT(last, won);
  const size_t stats = r.out.find("Time ", won);
  ASSERT_NE(stats, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Enemies killed: 0 of ", stats), std::string::npos) << r.out.substr(stats, 80);
}

}  // namespace
