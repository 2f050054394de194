// The object map as the world reads it, the network list and the registry.
#include "entities/avatar.h"
#include "files/paths.h"
#include "world/object_map.h"
#include "world_fixture.h"

namespace {

uint8_t High(int, int) { return 40; }  // height 100 everywhere
uint8_t Zero(int, int) { return 0; }

class ObjectsTest : public WorldTest {
 protected:
  // A failed ASSERT leaves just this helper; the calling test carries on, so its later checks may
  // fail as well.
  void WriteObjectMap(const char* path, const ObjectMap& map) {
    std::string bytes, error;
    ASSERT_TRUE(EncodeObjectMap(map, bytes, error)) << error;
    ASSERT_TRUE(paths::WriteFileAtomic(path, bytes));
  }
  // Sixteen cells at spacing 4 make the level 64 units wide, so its middle is 32. Both type files
  // are written each time, so a map may name either. The object map itself must be written
  // beforehand, unless its absence is the point.
  void LoadWith(const char* objectMap) {
    dir.Write("art/player.ini", "[properties]\ntype=avatar\n");
    dir.Write("art/rock.ini", "[properties]\ntype=Rock\n");
    MapSpec spec;
    spec.spacing = 4;
    spec.objectmap = objectMap;
    WriteMap("..\\maps\\test.ini", spec, 16, 16, High, Zero);
    ASSERT_TRUE(Load());
  }
  const Placement& Player() { return world.GetAvatar().placement; }
};

TEST_F(ObjectsTest, PlacementRules) {
  ObjectMap map;
  map.types = {"..\\art\\player.ini"};
  // The leading 0 picks an entry of types; then come the fractions across and down the image, the
  // angle in degrees and the name.
  map.placements = {{0, 0.5f, 0.25f, -90, "abcd"}};
  WriteObjectMap("..\\maps\\objects.m4d", map);
  LoadWith("..\\maps\\objects.m4d");
  EXPECT_FLOAT_EQ(Player().position.x, 4 * 16 * 0.5f);
  // Image rows run downwards while z grows upwards: a quarter down is row 4, so z is (16 - 4) * 4
  // = 48.
  EXPECT_FLOAT_EQ(Player().position.z, (16 - 0.25f * 16) * 4);
  EXPECT_FLOAT_EQ(Player().position.y, 100);
  EXPECT_FLOAT_EQ(Player().yaw, -90 * 0.017453292f);
  EXPECT_EQ(world.GetAvatar().name, "Player");
  EXPECT_EQ(world.GetAvatar().category, Entity::kCategoryAvatar);

  // fx = fz = 0 is the top-left corner of the image: z = mapHeight x spacing,
  // just outside the height field, so the height is 0.
  map.placements = {{0, 0, 0, 0, ""}};
  WriteObjectMap("..\\maps\\objects.m4d", map);
  ASSERT_TRUE(world.ReadObjectMap("..\\maps\\objects.m4d"));
  EXPECT_EQ(Player().position.x, 0);
  EXPECT_EQ(Player().position.z, 64);
  EXPECT_EQ(Player().position.y, 0);
}

// The two maps list the same types in opposite order. Were the second read against the first one's
// list, its entry for type 0 would put the player at 0.1 * 64 = 6.4 instead of 48.
TEST_F(ObjectsTest, EachObjectMapUsesItsOwnTypeRecords) {
  ObjectMap first, second;
  first.types = {"..\\art\\player.ini", "..\\art\\rock.ini"};
  first.placements = {{1, 0.1f, 0.1f, 0, "r"}, {0, 0.5f, 0.5f, 0, "p"}};
  second.types = {"..\\art\\rock.ini", "..\\art\\player.ini"};
  second.placements = {{1, 0.75f, 0.5f, 0, "p"}, {0, 0.1f, 0.1f, 0, "r"}};
  WriteObjectMap("..\\maps\\first.m4d", first);
  WriteObjectMap("..\\maps\\second.m4d", second);
  LoadWith("..\\maps\\first.m4d");
  EXPECT_EQ(world.TypeNames(), first.types);
  EXPECT_FLOAT_EQ(Player().position.x, 32);
  world.Restart();
  EXPECT_FLOAT_EQ(Player().position.x, 32);
  ASSERT_TRUE(world.ReadObjectMap("..\\maps\\second.m4d"));
  EXPECT_EQ(world.TypeNames(), second.types);
  EXPECT_FLOAT_EQ(Player().position.x, 48);
}

TEST_F(ObjectsTest, BadOrMissingObjectMapsLeaveTheAvatarInTheMiddle) {
  // The length is given because the bytes hold zeros: a view made from the pointer alone would
  // stop after five.
  dir.Write("maps/bad.m4d", std::string_view("M4DO\x01\0\0\0\x05\0\0\0", 12));
  LoadWith("..\\maps\\bad.m4d");
  EXPECT_FLOAT_EQ(Player().position.x, 32);
  EXPECT_FLOAT_EQ(Player().position.z, 32);
  EXPECT_FLOAT_EQ(Player().position.y, 100);
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("bad.m4d"), std::string::npos);
  messages.clear();
  // Without this reset, the 32 checked below could be left over from the first load.
  world.GetAvatar().placement = {};
  LoadWith("..\\maps\\missing.m4d");
  EXPECT_FLOAT_EQ(Player().position.x, 32);
}

TEST_F(ObjectsTest, RestartRestoresTheAvatar) {
  ObjectMap map;
  map.types = {"..\\art\\player.ini"};
  map.placements = {{0, 0.5f, 0.5f, 0, ""}};
  WriteObjectMap("..\\maps\\objects.m4d", map);
  LoadWith("..\\maps\\objects.m4d");
  world.GetAvatar().health = -5;
  world.GetAvatar().placement.position = {1, 2, 3};
  // A held object also sits in the world's table, which owns it, so a restart has to empty the
  // avatar's child list too, or it would point at deleted entities.
  Entity* held = new Entity;
  ASSERT_GE(world.Register(held), 0);
  world.GetAvatar().AddChild(held);
  world.Restart();
  EXPECT_EQ(world.GetAvatar().health, 1000.0f);
  EXPECT_FLOAT_EQ(Player().position.x, 32);
  EXPECT_TRUE(world.GetAvatar().children.empty());  // the table deleted them
  EXPECT_EQ(world.Placed(0), nullptr);
}

TEST_F(ObjectsTest, NetworkTypeNamesCannotSteerPaths) {
  // A successful spawn returns the id it was given, a refused one -1.
  EXPECT_EQ(world.SpawnNetworked("avatar", 7), 7);
  EXPECT_EQ(world.SpawnNetworked("barrel-2_b", 8), 8);
  for (const char* bad : {"..\\..\\system\\system", "a/b", "", "sp ace", "dot.ini"})
    EXPECT_EQ(world.SpawnNetworked(bad, 9), -1) << bad;
  EXPECT_EQ(world.SpawnNetworked(std::string(65, 'a'), 9), -1);
  EXPECT_EQ(world.SpawnNetworked(std::string(64, 'a'), 10), 10);
  EXPECT_EQ(world.FindById(9), nullptr);
  ASSERT_NE(world.FindById(7), nullptr);
  EXPECT_NE(dynamic_cast<Avatar*>(world.FindById(7)), nullptr);
  world.RemoveById(7);
  EXPECT_EQ(world.FindById(7), nullptr);
  EXPECT_NE(world.FindById(8), nullptr);
}

// Counts how often it is asked and answers as told; a hit reports the target's own position, so
// the test can tell which one was struck.
class Target : public Entity {
 public:
  explicit Target(Vec3 at, bool solid = false) : solid(solid) { placement.position = at; }
  bool HitTest(Vec3, Vec3, HitRecord& hit) override {
    ++asked;
    if (solid) hit.point = placement.position;
    return solid;
  }
  bool solid;
  int asked = 0;
};

TEST_F(ObjectsTest, RegistryLookups) {
  auto* a = new Target({10, 0, 0});
  auto* b = new Target({-10, 0, 0});
  // At distance 1 this is the closest of the three, so a FindNearest that counted parented
  // entities would return it.
  auto* held = new Target({1, 0, 0});
  a->world = &world;
  a->AddChild(held);
  EXPECT_EQ(world.Register(a), 0);
  EXPECT_EQ(world.Register(b), 1);
  EXPECT_EQ(world.Register(held), 2);
  // Equal distances: the later slot wins; the parented one never counts.
  EXPECT_EQ(world.FindNearest({}, 30), b);
  EXPECT_EQ(world.FindNearest({}, 10), b);  // exactly maxDistance away
  EXPECT_EQ(world.FindNearest({}, 9.99f), nullptr);
  a->SetName("Guard");
  EXPECT_EQ(world.FindByName("gUARD"), 0);
  EXPECT_EQ(world.FindByName("nobody"), -1);

  for (int i = 3; i < World::kPlacedSlots; ++i) ASSERT_EQ(world.Register(new Target({})), i);
  // On the stack, because a refused Register leaves ownership with the caller; the accepted ones
  // belong to the world.
  Target extra({});
  EXPECT_EQ(world.Register(&extra), -1);

  HitRecord hit;
  // No target is solid yet, so this search runs through the whole table, the parented one
  // included.
  EXPECT_FALSE(world.HitAny({}, {1, 0, 0}, hit, false));
  EXPECT_EQ(a->asked, 1);
  world.SetPlaced(1, std::make_unique<Target>(Vec3{5, 5, 5}, true));
  EXPECT_TRUE(world.HitAny({}, {1, 0, 0}, hit, true));
  EXPECT_EQ(hit.point, (Vec3{5, 5, 5}));
  EXPECT_EQ(held->asked, 1);  // the search ended at slot 1
}

TEST_F(ObjectsTest, ParticleDrawListHolds512) {
  ParticleSystem systems[World::kParticleDrawSlots + 1];
  for (int i = 0; i < World::kParticleDrawSlots; ++i) EXPECT_TRUE(world.RegisterParticles(&systems[i], nullptr));
  EXPECT_FALSE(world.RegisterParticles(&systems[World::kParticleDrawSlots], nullptr));
}

TEST(Letterbox, BarsAndCaptionOnA600PixelScreen) {
  // The bar is an eighth of the height: 600 / 8 = 75.
  EXPECT_EQ(World::LetterboxBarHeight(600), 75);
  EXPECT_EQ(World::MovieTextY(600), 542);
}

}  // namespace
