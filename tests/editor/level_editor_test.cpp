// The level editor's model over a world loaded without a graphics device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "editor/level_editor.h"
#include "entities/avatar.h"
#include "files/ini_file.h"
#include "files/paths.h"
#include "render/graphics_device.h"
#include "render/texture_cache.h"
#include "support/map_writer.h"
#include "support/test_device.h"
#include "support/temp_dir.h"
#include "world/object_map.h"
#include "world/procedural_tree.h"
#include "world/static_object.h"
#include "world/world.h"

namespace {

// Builds small levels in a temporary game directory and drives LevelEditor over a World, checking
// both the live state and what a fresh World reads after Save. The main fixture writes type INIs,
// an encoded object map, height images and a commented INI, loads them and opens the editor; its
// tests then edit, undo, redo and save. Objects are followed by editor id, and the id is resolved
// to an entity when one is needed. Further tests list type and weather INIs, write new levels and,
// on a test device, watch texture settings change.
uint8_t Hills(int col, int row) { return uint8_t((col * 7 + row * 3) % 50 + 20); }
// Water lies over columns 21 to 31 of rows 0 to 11 and is zero elsewhere. A byte of 60 becomes 60
// * 20 / 8 = 150 units.
uint8_t Pond(int col, int row) { return col > 20 && row < 12 ? 60 : 0; }

// Flat at the height within 12 units, in one application.
Brush FlattenTo(float height) {
  Brush brush;
  brush.kind = BrushKind::Flatten;
  brush.radius = 12;
  // Strength works as a rate: the raise brush at 40 adds 10 units in a quarter second. A million
  // leaves no doubt that a single application arrives, and the brush stops at the height, so tests
  // can compare with EXPECT_EQ.
  brush.strength = 1e6f;
  brush.height = height;
  return brush;
}

constexpr const char* kMap = "..\\maps\\test.ini";
constexpr const char* kObjects = "..\\maps\\test\\objects.m4d";

class LevelEditorTest : public ::testing::Test {
 protected:
  // Fatal gtest assertions cannot be used in a constructor, so a failed step here is reported and
  // the test body still runs. The type INIs come before Load, which needs those the object map
  // names; the lamp and the chimney are there for tests to place later.
  LevelEditorTest() {
    world.SetMessages([](std::string_view) {});
    dir.Write("art/characters/player.ini", "[properties]\ntype=avatar\n");
    dir.Write("art/objects/rock.ini", "[properties]\ntype=Decoration\n");
    dir.Write("art/objects/lamp.ini",
              "[properties]\ntype=decoration\n[light]\nlighted=1\nred=1\ngreen=1\nblue=1\n"
              "radius=30\n");
    dir.Write("art/objects/smoke.ini",
              "[graphics]\nparticles=16\nparticle_life=1000\nparticle_spawn_rate=10\n");
    dir.Write("art/objects/chimney.ini",
              "[properties]\ntype=decoration\n[graphics]\nparticle_stream=..\\art\\objects\\smoke.ini\n"
              "particle_y_offset=12\n");
    dir.Write("art/trees/oak.ini",
              "[properties]\ntype=random_tree\n[tree]\ndepth=5\nbranchsize=10\nshrinkrate=0.8\n"
              "branchthickness=1\npitchminA=10\npitchmaxA=60\npitchminB=10\npitchmaxB=60\n"
              "yawrange=180\nleafthreshold=0.5\nleafsize=2\n");
    dir.Write("art/weather/rain.ini", "[weather]\n");
    ObjectMap map;
    map.types = {"..\\art\\characters\\player.ini", "..\\art\\trees\\oak.ini",
                 "..\\art\\objects\\rock.ini"};
    // The player is first and the named oak second, and tests index Objects() by that order. The
    // unnamed second oak shares a type with the first, so a tree brought back has another of its
    // kind to be confused with.
    map.placements = {{0, 0.5f, 0.5f, 90, ""},
                      {1, 0.25f, 0.75f, 0, "oak"},
                      {2, 0.75f, 0.25f, -45, "r1"},
                      {1, 0.3f, 0.3f, 10, ""}};
    std::string error;
    EXPECT_TRUE(EncodeObjectMap(map, objectBytes, error)) << error;
    // Bytes a hand-made file may hold after a type path's end.
    objectBytes[12 + 128 + 60] = 'x';
    // The altered bytes are both written and kept in objectBytes, so a save that encoded the map
    // afresh and cleared the stray byte would fail the byte comparison.
    EXPECT_TRUE(paths::WriteFileAtomic(kObjects, objectBytes));
    MapSpec spec;
    spec.spacing = 4;
    spec.quadDepth = 3;
    spec.heightmap = "..\\maps\\test\\height.png";
    spec.waterHeightmap = "..\\maps\\test\\water.png";
    spec.objectmap = kObjects;
    WriteMap(kMap, spec, 32, 32, Hills, Pond);
    // WriteMap has already written an INI at this path. This text replaces it, adding comment
    // lines and a [scripts] section that a save must carry through, so the two writes cannot
    // change places.
    iniText = "; Hand-made: keep this line.\n" + MapIni(spec) +
              "\n[scripts]\n; the opening\nintro=..\\scripts\\intro.shil\n";
    EXPECT_TRUE(paths::WriteFileAtomic(kMap, iniText));
    EXPECT_TRUE(Load(world));
    EXPECT_TRUE(editor.Open(kMap, error)) << error;
  }

  static bool Load(World& w) { return w.Load(nullptr, kMap, nullptr, nullptr, nullptr, nullptr); }
  std::vector<float> Ground() const { return world.GetTerrain().Samples(TerrainLayer::Ground); }
  std::vector<float> Water() const { return world.GetTerrain().Samples(TerrainLayer::Water); }
  // Each point is one quarter-second application, and the whole list lies between one BeginStroke
  // and EndStroke, so it undoes as a single step.
  void Stroke(const Brush& brush, std::initializer_list<std::pair<float, float>> points) {
    editor.BeginStroke(brush);
    for (auto [x, z] : points) editor.ApplyStroke(x, z, 0.25f);
    editor.EndStroke();
  }
  // Looks the entity up afresh through the editor's object. Call it again after a Remove and its
  // Undo rather than keep the old pointer. The id must exist, since the result of FindObject is
  // dereferenced unchecked.
  Entity* EntityOf(int id) { return world.Resolve(editor.FindObject(id)->entity); }
  // Gives the first object of that name, or -1 if there is none. An empty name would find the
  // player, whose placement comes first and has no name.
  int IdNamed(std::string_view name) {
    for (const EditorObject& o : editor.Objects())
      if (o.name == name) return o.id;
    return -1;
  }

  // Members are built in this order and destroyed in reverse: the directory exists before the
  // world and outlasts it, and the world exists before the editor that is constructed with it.
  TempGameDir dir;
  std::string objectBytes, iniText;
  World world;
  LevelEditor editor{world, nullptr};
};

TEST_F(LevelEditorTest, UndoRestoresTheHeightFieldBitForBitAndRedoReappliesIt) {
  struct Case {
    BrushKind kind;
    TerrainLayer layer;
  } cases[] = {
      {BrushKind::Raise, TerrainLayer::Ground},   {BrushKind::Lower, TerrainLayer::Ground},
      {BrushKind::Smooth, TerrainLayer::Ground},  {BrushKind::Flatten, TerrainLayer::Ground},
      {BrushKind::Noise, TerrainLayer::Ground},   {BrushKind::Raise, TerrainLayer::Water},
      {BrushKind::Flatten, TerrainLayer::Water},
  };
  const std::vector<float> ground = Ground(), water = Water();
  const TerrainStats stats = world.GetTerrain().Stats();
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    Brush brush;
    brush.kind = c.kind;
    brush.layer = c.layer;
    brush.radius = 18;
    brush.strength = 40;
    brush.height = 90;
    // The first two points overlap, so samples are changed twice within one step and undo must go
    // back to the values before the stroke, not before its last application. The third is at the
    // map's edge, where part of the brush hangs outside.
    Stroke(brush, {{30, 30}, {33, 31}, {126, 2}, {60, 70}});
    const std::vector<float> edited = world.GetTerrain().Samples(c.layer);
    EXPECT_NE(edited, c.layer == TerrainLayer::Ground ? ground : water);
    EXPECT_TRUE(editor.IsModified());
    ASSERT_TRUE(editor.Undo());
    // Both layers are compared whatever the brush worked on, so an edit or undo that leaked into
    // the other layer shows up. The floats must be equal exactly, with no tolerance.
    EXPECT_EQ(Ground(), ground);
    EXPECT_EQ(Water(), water);
    const TerrainStats back = world.GetTerrain().Stats();
    EXPECT_EQ(back.flatTriangles, stats.flatTriangles);
    EXPECT_EQ(back.waterTriangles, stats.waterTriangles);
    EXPECT_FALSE(editor.IsModified());
    ASSERT_TRUE(editor.Redo());
    EXPECT_EQ(world.GetTerrain().Samples(c.layer), edited);
    // Leaves the terrain as it started for the next case, which compares with the same saved
    // samples.
    ASSERT_TRUE(editor.Undo());
  }
  // Each new stroke drops the redo left by the case before, so one step remains to redo at the end
  // and not seven.
  EXPECT_EQ(editor.UndoCount(), 0u);
  EXPECT_EQ(editor.RedoCount(), 1u);
}

TEST_F(LevelEditorTest, BrushesShapeTheGroundUnderThemAtOnce) {
  const float before = world.GetTerrain().HeightAt(64, 64);
  Brush raise;
  raise.radius = 10;
  raise.strength = 40;
  Stroke(raise, {{64, 64}, {64, 64}});
  // Two quarter seconds at full strength at the centre.
  EXPECT_FLOAT_EQ(world.GetTerrain().HeightAt(64, 64), before + 20);
  // Outside the radius of 10 the ground keeps its loaded height. The point (100, 100) is sample
  // (25, 25): (175 + 75) % 50 + 20 gives a byte of 20, which is 50 units.
  EXPECT_EQ(world.GetTerrain().HeightAt(100, 100), Hills(25, 25) * 20 / 8);
  Brush flatten = FlattenTo(55);
  Stroke(flatten, {{40, 40}});
  EXPECT_EQ(world.GetTerrain().HeightAt(40, 40), 55);
  EXPECT_EQ(world.GetTerrain().HeightAt(44, 40), 55);
  // A leaf's box takes in its new ground.
  const TerrainNode* leaf = world.GetTerrain().Leaf(64 / 32, 64 / 32);
  // The leaf at (2, 2) holds the raised point. box[4] is taken as the top of its box, which has to
  // grow with the ground.
  EXPECT_GE(leaf->box[4], before + 20);
  // Off the map nothing changes and nothing is recorded.
  const size_t steps = editor.UndoCount();
  // Neither a point far outside nor a NaN coordinate may leave an empty step in the history; the
  // flatten that follows tests the same for a NaN height.
  Stroke(raise, {{-500, -500}, {NAN, 3}});
  flatten.height = NAN;
  Stroke(flatten, {{40, 40}});
  EXPECT_EQ(editor.UndoCount(), steps);
}

TEST_F(LevelEditorTest, TheHistoryKeepsTheLatestStepsUpToItsLimit) {
  const int id = IdNamed("r1");
  const size_t total = LevelEditor::kHistoryLimit + 5;
  // Every turn differs from the heading before it, so each one is recorded; a turn to the same
  // heading would not be.
  for (size_t i = 1; i <= total; ++i) ASSERT_TRUE(editor.Turn(id, int(i)));
  EXPECT_EQ(editor.UndoCount(), LevelEditor::kHistoryLimit);
  while (editor.Undo()) {
  }
  // The five oldest steps are gone: the heading they led to stays.
  EXPECT_EQ(editor.FindObject(id)->heading, 5);
  EXPECT_EQ(editor.RedoCount(), LevelEditor::kHistoryLimit);
  // A new change drops what could be redone.
  ASSERT_TRUE(editor.Turn(id, 7));
  EXPECT_EQ(editor.RedoCount(), 0u);
  EXPECT_FALSE(editor.Redo());
}

TEST_F(LevelEditorTest, AnUntouchedLevelSavesItsObjectMapAndIniAsTheyWere) {
  std::string error;
  // A change undone is no change; nor is an object put where it stands.
  const int rock = IdNamed("r1");
  // Move and Undo bring the history back to zero steps. The calls below then succeed without
  // adding one, because they ask for the state the object already has: -45 + 360 = 315 wraps to
  // -45 again.
  ASSERT_TRUE(editor.Move(rock, 10, 10));
  ASSERT_TRUE(editor.Undo());
  const EditorObject& r1 = *editor.FindObject(rock);
  ASSERT_TRUE(editor.Move(rock, r1.position.x, r1.position.z));
  ASSERT_TRUE(editor.Turn(rock, r1.heading + 360));
  ASSERT_TRUE(editor.Rename(rock, "r1", error));
  EXPECT_EQ(editor.UndoCount(), 0u);
  EXPECT_FALSE(editor.IsModified());
  ASSERT_TRUE(editor.Save(error)) << error;
  EXPECT_EQ(dir.Read("maps/test/objects.m4d"), objectBytes);
  EXPECT_EQ(dir.Read("maps/test.ini"), iniText);
  World again;
  ASSERT_TRUE(Load(again));
  EXPECT_EQ(again.GetTerrain().Samples(TerrainLayer::Ground), Ground());
  EXPECT_EQ(again.GetTerrain().Samples(TerrainLayer::Water), Water());
}

TEST_F(LevelEditorTest, ARaisedPointAndAPlacedObjectLoadAsSaved) {
  Stroke(FlattenTo(150), {{80, 40}});
  std::string error;
  const int id = editor.Place("..\\art\\objects\\rock.ini", 80, 40, 270, "new", error);
  ASSERT_GE(id, 0) << error;
  // The object stands on the ground as just flattened, not as loaded, so the stroke has to come
  // before the placement.
  EXPECT_EQ(EntityOf(id)->placement.position.y, 150);
  ASSERT_TRUE(editor.Rename(IdNamed("oak"), "elm", error)) << error;
  ASSERT_TRUE(editor.Remove(IdNamed("r1")));
  ASSERT_TRUE(editor.Save(error)) << error;
  EXPECT_FALSE(editor.IsModified());

  World again;
  ASSERT_TRUE(Load(again));
  // 150 units is a byte of 60 at this map's scale, a height the image steps can hold exactly, so
  // no tolerance is needed after the round trip.
  EXPECT_EQ(again.GetTerrain().HeightAt(80, 40), 150);
  EXPECT_EQ(again.FindByName("r1"), -1);
  EXPECT_GE(again.FindByName("elm"), 0);
  // The new world gives out its own slots, so the object is found by name; the editor's id means
  // nothing there.
  const int slot = again.FindByName("new");
  ASSERT_GE(slot, 0);
  const Placement& p = again.Placed(slot)->placement;
  EXPECT_NEAR(p.position.x, 80, 1e-3f);
  EXPECT_NEAR(p.position.z, 40, 1e-3f);
  EXPECT_EQ(p.position.y, 150);
  EXPECT_NEAR(p.yaw, -90 * 0.017453292f, 1e-5f);  // 270 degrees, kept as -90
  // The player keeps its place and heading.
  EXPECT_FLOAT_EQ(again.GetAvatar().placement.position.x, 64);
  EXPECT_NEAR(again.GetAvatar().placement.yaw, 90 * 0.017453292f, 1e-5f);
  // The INI is the hand-made one: nothing in it changed.
  EXPECT_EQ(dir.Read("maps/test.ini"), iniText);
}

TEST_F(LevelEditorTest, HeadingsWrapIntoOneTurn) {
  const int id = IdNamed("r1");
  struct Case {
    // Kept headings run from above -180 up to and including 180, so both -180 and 180 end as 180.
    // Larger turns lose whole circles: -1000 + 3 * 360 = 80, and 32767 - 91 * 360 = 7.
    int given, kept;
  } cases[] = {{0, 0}, {180, 180}, {-180, 180}, {181, -179}, {-45, -45}, {720 + 90, 90},
               {-1000, 80}, {32767, 7}};
  for (const Case& c : cases) {
    ASSERT_TRUE(editor.Turn(id, c.given));
    EXPECT_EQ(editor.FindObject(id)->heading, c.kept) << c.given;
    EXPECT_NEAR(EntityOf(id)->placement.yaw, c.kept * 0.017453292f, 1e-5f) << c.given;
  }
}

TEST_F(LevelEditorTest, PlacementsLandInsideTheMap) {
  const Vec3 limit = world.GetTerrain().WalkLimit();
  struct Case {
    // Points outside the map, huge values, infinities and NaN are all accepted and brought inside,
    // not refused. With a map 128 units wide, x = 200 lies beyond the edge.
    float x, z;
  } cases[] = {{-50, 60}, {60, -1}, {1e9f, 1e9f}, {NAN, 10}, {INFINITY, -INFINITY}, {200, 3}};
  std::string error;
  for (const Case& c : cases) {
    const int id = editor.Place("..\\art\\objects\\rock.ini", c.x, c.z, 0, "", error);
    ASSERT_GE(id, 0) << error;
    // The first pass checks what Place made, the second what Move made of the same coordinates
    // swapped, so each bad value is tried on both axes.
    for (int step = 0; step < 2; ++step) {
      const EditorObject& o = *editor.FindObject(id);
      SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.z) + " step " + std::to_string(step));
      EXPECT_TRUE(o.position.x >= 0 && o.position.x <= limit.x);
      EXPECT_TRUE(o.position.z >= 0 && o.position.z <= limit.z);
      // The ranges are open at opposite ends: fx may be 0 but not 1, fz may be 1 but not 0. A
      // position at the limit must still give a fraction within them.
      EXPECT_TRUE(o.fx >= 0 && o.fx < 1 && o.fz > 0 && o.fz <= 1);
      EXPECT_EQ(EntityOf(id)->placement.position.x, o.position.x);
      ASSERT_TRUE(editor.Move(id, c.z, c.x));
    }
  }
}

TEST_F(LevelEditorTest, LightsStreamsAndTreesGoWithTheirObjects) {
  std::string error;
  const int lamp = editor.Place("..\\art\\objects\\lamp.ini", 20, 20, 0, "lamp", error);
  const int chimney = editor.Place("..\\art\\objects\\chimney.ini", 30, 20, 0, "chim", error);
  ASSERT_GE(lamp, 0);
  ASSERT_GE(chimney, 0);
  ASSERT_TRUE(editor.Move(lamp, 100, 90));
  ASSERT_TRUE(editor.Move(chimney, 50, 110));
  const Vec3 lampAt = editor.FindObject(lamp)->position;
  // The light has a position of its own, which the move must carry along with the object.
  EXPECT_EQ(EntityOf(lamp)->light.position.x, lampAt.x);
  EXPECT_EQ(EntityOf(lamp)->light.position.z, lampAt.z);
  auto* stack = dynamic_cast<StaticObject*>(EntityOf(chimney));
  ASSERT_TRUE(stack && stack->particles);
  EXPECT_EQ(stack->particles->emitter.x, 50);
  // The emitter sits above its object by the INI's particle_y_offset of 12, measured from the
  // ground height at the new place.
  EXPECT_EQ(stack->particles->emitter.y, editor.FindObject(chimney)->position.y + 12);

  // A tree deleted and brought back, or placed again by redo, grows as it did.
  const int oak = IdNamed("oak");
  auto* tree = dynamic_cast<ProceduralTree*>(EntityOf(oak));
  ASSERT_NE(tree, nullptr);
  // Copied by value before the tree is removed, because the pointer may not be used after that.
  const BoundingSphere crown = tree->LocalSphere();
  const int leaves = tree->LeafCount();
  ASSERT_TRUE(editor.Move(oak, 70, 70));
  EXPECT_EQ(tree->placement.position.x, 70);
  ASSERT_TRUE(editor.Remove(oak));
  EXPECT_EQ(world.FindByName("oak"), -1);
  ASSERT_TRUE(editor.Undo());
  tree = dynamic_cast<ProceduralTree*>(EntityOf(oak));
  ASSERT_NE(tree, nullptr);
  // Undoing the removal brings the tree back where it stood when it was deleted, at 70, not at its
  // place in the map file.
  EXPECT_EQ(tree->placement.position.x, 70);
  EXPECT_EQ(tree->LeafCount(), leaves);
  EXPECT_EQ(tree->LocalSphere().radius, crown.radius);
  EXPECT_EQ(tree->LocalSphere().centre.y, crown.centre.y);
  // Undone back to its first place, it is still the map's first oak.
  ASSERT_TRUE(editor.Undo());
  // The second undo takes back the move: 0.25 of 128 units is 32. The oak must also return to
  // index 1, so the order of the objects outlives a delete.
  EXPECT_EQ(EntityOf(oak)->placement.position.x, 32);
  EXPECT_EQ(editor.Objects()[1].id, oak);
}

TEST_F(LevelEditorTest, RefusedEditsSayWhyAndRecordNothing) {
  std::string error;
  const size_t steps = editor.UndoCount();
  // A name of four characters such as "lamp" is accepted, while five, as in "fiver" below, are
  // already too many.
  EXPECT_FALSE(editor.Rename(IdNamed("r1"), "toolong", error));
  EXPECT_FALSE(error.empty());
  EXPECT_LT(editor.Place("..\\art\\objects\\none.ini", 10, 10, 0, "", error), 0);
  EXPECT_LT(editor.Place("..\\art\\objects\\rock.ini", 10, 10, 0, "fiver", error), 0);
  EXPECT_FALSE(editor.Move(9999, 1, 1));
  EXPECT_FALSE(editor.Remove(9999));
  // The player's start.
  EXPECT_FALSE(editor.Remove(editor.Objects()[0].id));
  // A line break in a value would split the INI line it is written to, so it is refused.
  EXPECT_FALSE(editor.SetSetting(LevelKey::Intro, "a\nb", error));
  EXPECT_EQ(editor.UndoCount(), steps);
  EXPECT_FALSE(editor.IsModified());
}

TEST_F(LevelEditorTest, SettingsEditTheIniInPlace) {
  EXPECT_EQ(editor.Setting(LevelKey::Intro), "..\\scripts\\intro.shil");
  EXPECT_EQ(editor.Setting(LevelKey::Battle), "");
  EXPECT_EQ(editor.Spacing(), 4);
  EXPECT_EQ(editor.QuadDepth(), 3);
  std::string error;
  ASSERT_TRUE(editor.SetSetting(LevelKey::Weather, "..\\art\\weather\\rain.ini", error)) << error;
  ASSERT_TRUE(editor.SetSetting(LevelKey::Intro, "..\\scripts\\dawn.shil", error)) << error;
  ASSERT_TRUE(editor.SetSetting(LevelKey::Battle, "..\\scripts\\fight.shil", error)) << error;
  // Takes back the Battle setting, the latest of the three. That key was not in the file, so the
  // saved text must hold no trace of it.
  ASSERT_TRUE(editor.Undo());
  ASSERT_TRUE(editor.Save(error)) << error;
  // The new key goes at the end of its section; every other byte stays.
  std::string want = iniText;
  // The expected text is the original with two edits: the intro's file name is replaced where it
  // stands, and the weather line goes in after the last line of [map], ahead of the blank line
  // before [scripts].
  want.replace(want.find("intro.shil"), 10, "dawn.shil");
  want.insert(want.find("\n\n[scripts]") + 1, "weather=..\\art\\weather\\rain.ini\n");
  const std::string saved = dir.Read("maps/test.ini");
  EXPECT_EQ(saved, want);
  EXPECT_EQ(IniFile::ReadString(kMap, "map", "weather"), "..\\art\\weather\\rain.ini");
}

TEST(ObjectTypes, TheCatalogueGroupsEveryTypeIniByItsType) {
  TempGameDir dir;
  dir.Write("art/objects/rock.ini", "[properties]\ntype=Decoration\n");
  dir.Write("art/objects/deep/lamp.ini", "[properties]\ntype=decoration\n");
  dir.Write("art/trees/oak.ini", "[properties]\ntype=random_tree\n");
  dir.Write("art/particles/dust.ini", "[graphics]\nparticles=4\n");
  dir.Write("art/weather/rain.ini", "[weather]\n");
  dir.Write("art/weather/clear.ini", "[weather]\n");
  // The type is compared without regard to case, so Decoration and decoration form one group, and
  // subdirectories are searched. INIs without a type under [properties], such as dust.ini and the
  // weathers, belong to no group. Paths come out sorted.
  const std::vector<ObjectTypeGroup> groups = ListObjectTypes();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].type, "decoration");
  EXPECT_EQ(groups[0].paths, (std::vector<std::string>{"..\\art\\objects\\deep\\lamp.ini",
                                                       "..\\art\\objects\\rock.ini"}));
  EXPECT_EQ(groups[1].type, "random_tree");
  EXPECT_EQ(ListWeathers(), (std::vector<std::string>{"..\\art\\weather\\clear.ini",
                                                      "..\\art\\weather\\rain.ini"}));
}

TEST(NewLevel, ANewLevelLoadsFlatWithThePlayerInTheMiddle) {
  TempGameDir dir;
  dir.Write("art/characters/avatar.ini", "[properties]\ntype=avatar\n");
  struct Case {
    bool water;
    float ground, waterHeight;
    int width, height, spacing;
  } cases[] = {{false, 50, 0, 64, 48, 8}, {true, 50, 100, 129, 129, 5}};
  for (const Case& c : cases) {
    NewLevelSpec spec;
    // Each case needs its own file, since WriteNewLevel refuses a path that already exists.
    spec.mapPath = c.water ? "..\\maps\\wet.ini" : "..\\maps\\dry.ini";
    spec.width = c.width;
    spec.height = c.height;
    spec.spacing = c.spacing;
    spec.groundHeight = c.ground;
    spec.water = c.water;
    spec.waterHeight = c.waterHeight;
    std::string error;
    ASSERT_TRUE(WriteNewLevel(spec, error)) << error;
    World world;
    world.SetMessages([](std::string_view) {});
    ASSERT_TRUE(world.Load(nullptr, spec.mapPath, nullptr, nullptr, nullptr, nullptr));
    const Terrain& t = world.GetTerrain();
    EXPECT_EQ(t.MapWidth(), c.width);
    EXPECT_EQ(t.Spacing(), c.spacing);
    EXPECT_EQ(t.QuadDepth(), QuadDepthFor(c.width, c.height));
    EXPECT_EQ(t.HeightAt(10, 10), c.ground);
    EXPECT_EQ(t.Stats().steepTriangles > 0, c.water);
    EXPECT_EQ(t.Stats().waterTriangles > 0, c.water);
    const Vec3 p = world.GetAvatar().placement.position;
    // The middle is half the samples times the spacing: 64 * 8 / 2 = 256 for the dry map and 129 *
    // 5 / 2 = 322.5 for the wet one.
    EXPECT_FLOAT_EQ(p.x, c.width * c.spacing / 2.0f);
    EXPECT_EQ(p.y, c.ground);
    // It opens in the editor like any other level.
    LevelEditor editor(world, nullptr);
    ASSERT_TRUE(editor.Open(spec.mapPath, error)) << error;
    // The player is the one object a new level holds.
    EXPECT_EQ(editor.Objects().size(), 1u);
    EXPECT_EQ(editor.Setting(LevelKey::Weather), "..\\art\\weather\\clearday.ini");
  }
}

TEST(NewLevel, SizesThatCannotMakeALevelAreRefused) {
  TempGameDir dir;
  dir.Write("maps/old.ini", "[map]\n");
  // Sizes fail for being too small, too large or too uneven, and paths for existing already,
  // having the wrong extension or being empty. With a spacing of 1 << 30, 64 samples would span
  // 2^36 units, more than a 32-bit int holds.
  struct Case {
    const char* path;
    int width, height, spacing;
  } cases[] = {{"..\\maps\\a.ini", 2, 64, 4},       {"..\\maps\\a.ini", 64, 64, 0},
               {"..\\maps\\a.ini", 9000, 64, 4},    {"..\\maps\\a.ini", 64, 64, 1 << 30},
               {"..\\maps\\a.ini", 8192, 3, 4},     {"..\\maps\\old.ini", 64, 64, 4},
               {"..\\maps\\a.txt", 64, 64, 4},      {"", 64, 64, 4}};
  for (const Case& c : cases) {
    NewLevelSpec spec;
    spec.mapPath = c.path;
    spec.width = c.width;
    spec.height = c.height;
    spec.spacing = c.spacing;
    std::string error;
    EXPECT_FALSE(WriteNewLevel(spec, error)) << c.path << " " << c.width << " " << c.spacing;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(dir.Read("maps/old.ini"), "[map]\n");
  // A refused level must leave nothing behind, neither a new file nor a change to the old one.
  EXPECT_FALSE(paths::FileExists("..\\maps\\a.ini"));
}

}  // namespace

namespace {

TEST(LevelTextures, ATextureSetShowsOnTheGroundAtOnce) {
  TempGameDir dir;
  // Declared before the world and the editor, which are given its address, so it is destroyed
  // after them.
  GraphicsDevice device;
  ASSERT_EQ(CreateTestDevice(device, 64, 64), 0);
  // Two grey images as textures.
  WriteHeightImage("..\\art\\sand.bmp", 4, 4, [](int, int) { return uint8_t(200); });
  WriteHeightImage("..\\art\\moss.bmp", 4, 4, [](int, int) { return uint8_t(90); });
  MapSpec spec;
  spec.grass = "..\\art\\sand.bmp";
  // A slope between grass and cliff, where the layers blend.
  WriteMap(kMap, spec, 16, 16, [](int c, int r) { return uint8_t(c + r); },
           [](int, int) { return uint8_t(0); });
  World world;
  world.SetMessages([](std::string_view) {});
  ASSERT_TRUE(world.Load(&device, kMap, nullptr, nullptr, nullptr, nullptr));
  LevelEditor editor(world, &device);
  std::string error;
  ASSERT_TRUE(editor.Open(kMap, error)) << error;
  const int sand = world.GetTerrain().GrassTexture();
  ASSERT_GE(sand, 0);
  ASSERT_TRUE(editor.SetSetting(LevelKey::Grass, "..\\art\\moss.bmp", error)) << error;
  EXPECT_EQ(world.GetTerrain().GrassTexture(), device.Textures().Find("..\\art\\moss.bmp"));
  EXPECT_NE(world.GetTerrain().GrassTexture(), sand);
  ASSERT_TRUE(editor.SetSetting(LevelKey::Cliff, "..\\art\\moss.bmp", error)) << error;
  // Both settings name the same file, and the texture cache gives one index for it.
  EXPECT_EQ(world.GetTerrain().CliffTexture(), world.GetTerrain().GrassTexture());
  // With an alpha map the grass shows what is under it: no cell blends.
  const int blended = world.GetTerrain().Stats().blendTriangles;
  ASSERT_GT(blended, 0);
  ASSERT_TRUE(editor.SetSetting(LevelKey::GrassAlpha, "..\\art\\moss.bmp", error)) << error;
  EXPECT_EQ(world.GetTerrain().Stats().blendTriangles, 0);
  ASSERT_TRUE(editor.Undo());
  EXPECT_EQ(world.GetTerrain().Stats().blendTriangles, blended);
  // Two more undos take back the cliff and then the grass. The map named no cliff texture, so its
  // index returns to -1.
  ASSERT_TRUE(editor.Undo());
  ASSERT_TRUE(editor.Undo());
  EXPECT_EQ(world.GetTerrain().GrassTexture(), sand);
  EXPECT_EQ(world.GetTerrain().CliffTexture(), -1);
}

}  // namespace
