// A copy of the shipped canyon edited and saved through the editor's model,
// then read by gametool as a level maker would.
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/level_editor.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "world/world.h"

namespace {

namespace fs = std::filesystem;

// Copies the installed maps into a temporary game directory, loads the canyon without a graphics
// device, edits it through LevelEditor and saves it. The result is then judged from outside that
// editor: by comparing file bytes, by loading a second world and by running gametool on the saved
// files. The fixture reads the INI and the object map before the editor opens, so that later
// comparisons are against the text as it was installed.
constexpr const char* kCanyon = "..\\maps\\canyon.ini";

class CanyonCopy : public ::testing::Test {
 protected:
  CanyonCopy() {
    const fs::path dist = fs::path(DistProgram("gametool")).parent_path().parent_path();
    InstallGame(dir, {"art", "scripts"});
    // Save writes into this tree, so it has to be a copy: the installed level must be unchanged
    // when the next test starts from it.
    fs::copy(dist / "maps", dir.Root() / "maps", fs::copy_options::recursive);
    shippedIni = dir.Read("maps/canyon.ini");
    shippedObjects = dir.Read("maps/canyon/objects.m4d");
    world.SetMessages([](std::string_view) {});
  }

  // The world must be loaded first, as the editor opens over it. A fatal gtest assertion needs a
  // void function, so a failure is reported here and the returned IsOpen lets the caller stop.
  bool Open() {
    std::string error;
    if (!world.Load(nullptr, kCanyon, nullptr, nullptr, nullptr, nullptr)) return false;
    EXPECT_TRUE(editor.Open(kCanyon, error)) << error;
    return editor.IsOpen();
  }
  ProgramResult Tool(const std::vector<std::string>& args) {
    return RunProgram(DistProgram("gametool"), args);
  }

  TempGameDir dir;
  std::string shippedIni, shippedObjects;
  World world;
  LevelEditor editor{world, nullptr};
};

TEST_F(CanyonCopy, SavedUntouchedItIsTheShippedLevel) {
  ASSERT_TRUE(Open());
  std::string error;
  ASSERT_TRUE(editor.Save(error)) << error;
  EXPECT_EQ(dir.Read("maps/canyon.ini"), shippedIni);
  EXPECT_EQ(dir.Read("maps/canyon/objects.m4d"), shippedObjects);
  World again;
  again.SetMessages([](std::string_view) {});
  ASSERT_TRUE(again.Load(nullptr, kCanyon, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(again.GetTerrain().Samples(TerrainLayer::Ground),
            world.GetTerrain().Samples(TerrainLayer::Ground));
  EXPECT_EQ(again.GetTerrain().Samples(TerrainLayer::Water),
            world.GetTerrain().Samples(TerrainLayer::Water));
}

TEST_F(CanyonCopy, GametoolReadsTheRaisedGroundAndThePlacedGunman) {
  ASSERT_TRUE(Open());
  std::string gunman;
  for (const ObjectTypeGroup& group : ListObjectTypes())
    if (group.type == "enemy") gunman = group.paths.at(0);
  ASSERT_FALSE(gunman.empty());
  Brush flatten;
  flatten.kind = BrushKind::Flatten;
  flatten.radius = 30;
  flatten.strength = 1e6f;
  flatten.height = 300;
  editor.BeginStroke(flatten);
  editor.ApplyStroke(1000, 700, 0.05f);
  editor.EndStroke();
  std::string error;
  const int id = editor.Place(gunman, 1000, 700, 180, "gun1", error);
  ASSERT_GE(id, 0) << error;
  ASSERT_TRUE(editor.Save(error)) << error;

  ProgramResult height = Tool({"height", "../maps/canyon.ini", "1000", "700"});
  ASSERT_EQ(height.exitCode, 0) << height.err;
  EXPECT_EQ(height.out, "300\n");
  ProgramResult terrain = Tool({"terrain", "../maps/canyon.ini"});
  EXPECT_EQ(terrain.exitCode, 0) << terrain.err;
  ProgramResult dump = Tool({"objmap", "dump", "../maps/canyon/objects.m4d"});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  const EditorObject& placed = *editor.FindObject(id);
  char line[128];
  // Nine significant digits tell one float from its neighbours, so this looks for the very
  // fractions the editor holds and not for a place nearby.
  std::snprintf(line, sizeof line, " %.9g %.9g 180 gun1\n", placed.fx, placed.fz);
  EXPECT_NE(dump.out.find("type " + gunman + "\n"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find(line), std::string::npos) << dump.out;
  // The rest of the INI is the shipped text.
  EXPECT_EQ(dir.Read("maps/canyon.ini"), shippedIni);
}

}  // namespace
