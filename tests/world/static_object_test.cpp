// Decorations, collectibles and their lights as the object map places them,
// on the Null back end.
#include "entities/avatar.h"
#include "entities/mesh_manager.h"
#include "input/clock.h"
#include "render/graphics_device.h"
#include "files/paths.h"
#include "support/mesh_writer.h"
#include "world/object_map.h"
#include "world/particle_system.h"
#include "world/procedural_tree.h"
#include "world/static_object.h"
#include "world_fixture.h"

namespace {

uint8_t Level(int, int) { return 40; }  // height 100 everywhere
uint8_t Dry(int, int) { return 0; }

// The base class supplies the world, the temporary game directory and the collected messages that
// the tests read. The constructor only prepares a device and the files on disk; nothing is loaded
// until a test calls LoadWith with its own object map.
class StaticObjectTest : public WorldTest {
 protected:
  StaticObjectTest() : meshes(device) {
    device.SelectRenderer(RendererKind::Null);
    DisplayMode mode;
    mode.width = 800;
    mode.height = 600;
    mode.bitsPerPixel = 32;
    EXPECT_EQ(device.Create(nullptr, mode, 5000), 0) << device.ErrorText();
    // A 2 x 3 x 2 box standing on its foot point.
    mesh_fixture::WriteMesh("..\\art\\rock.s3d",
                            mesh_fixture::OneSubMesh(mesh_fixture::Box({-1, 0, -1}, {1, 3, 1})));
    dir.Write("art/player.ini", "[properties]\ntype=avatar\n");
    dir.Write("art/rock.ini", "[properties]\ntype=Decoration\n[graphics]\nobject=..\\art\\rock.s3d\n");
    // Written "decoration" here and "Decoration" for the rock, yet the tests find a StaticObject
    // for both, so the type is matched without regard to case.
    dir.Write("art/gem.ini",
              "[properties]\ntype=decoration\ncollectible=1\nlabel=a blue gem\n"
              "[graphics]\nobject=..\\art\\rock.s3d\n"
              "[light]\nlighted=1\nred=0.2\ngreen=0.4\nblue=1\nradius=30\n");
    dir.Write("art/lamp.ini",
              "[properties]\ntype=lamp\n[light]\nlighted=1\nred=1\ngreen=0.5\nblue=0.25\nradius=0\n");
    dir.Write("art/tree.ini",
              "[properties]\ntype=random_tree\n[tree]\ndepth=2\nbranchsize=10\nshrinkrate=1\n"
              "branchthickness=1\n");
    dir.Write("art/smoke.ini",
              "[graphics]\nparticles=16\nparticle_life=1000\nparticle_spawn_rate=10\n"
              "particle_stream_forever=1\nparticle_speed=1\n");
    dir.Write("art/chimney.ini",
              "[properties]\ntype=decoration\n[graphics]\nparticle_stream=..\\art\\smoke.ini\n"
              "particle_y_offset=12\n");
  }

  // An ASSERT that fails here returns from this helper alone and the calling test runs on, which
  // is one reason the tests check their objects for null before using them.
  void LoadWith(const ObjectMap& map) {
    std::string bytes, error;
    ASSERT_TRUE(EncodeObjectMap(map, bytes, error)) << error;
    ASSERT_TRUE(paths::WriteFileAtomic("..\\maps\\objects.m4d", bytes));
    MapSpec spec;
    // 16 samples at a spacing of 4 make the map 64 units wide and deep. The expected positions in
    // the tests below are fractions of that 64.
    spec.spacing = 4;
    spec.objectmap = "..\\maps\\objects.m4d";
    WriteMap("..\\maps\\test.ini", spec, 16, 16, Level, Dry);
    ASSERT_TRUE(world.Load(&device, "..\\maps\\test.ini", &meshes, nullptr, &timer, nullptr));
  }
  // The eye at (x, 110, z) looking along +z.
  void Look(float x, float z) {
    // The ground is at 100 everywhere, so the eye is 10 above it.
    eye.position = {x, 110, z};
    world.GetCamera().LookAt(eye);
    world.GetCamera().mode = Camera::kFirstPerson;
    world.GetCamera().pitch = 0;
    // The view matrix is taken last, once the mode and pitch it depends on are set.
    device.SetViewTransform(world.GetCamera().ViewMatrix(0), true);
  }
  template <typename T>
  T* At(int slot) {
    // Gives null for an empty slot as well as for an object of another class, so a test must check
    // the result before it reads through it.
    return dynamic_cast<T*>(world.Placed(slot));
  }

  // Declared before meshes, which is constructed from it: members are built in this order and
  // destroyed in reverse.
  GraphicsDevice device;
  MeshManager meshes;
  FrameTimer timer;
  Placement eye;
};

// A placement names its type by index into this list: 0 is the player, 1 the rock, 2 the gem, 3
// the lamp, 4 the tree and 5 the chimney. Changing the order changes what every test places. The
// smoke file is not a type; the chimney's own file refers to it.
ObjectMap Types() {
  ObjectMap map;
  map.types = {"..\\art\\player.ini", "..\\art\\rock.ini", "..\\art\\gem.ini",
               "..\\art\\lamp.ini",   "..\\art\\tree.ini", "..\\art\\chimney.ini"};
  return map;
}

TEST_F(StaticObjectTest, ObjectMapPlacesTreesAndDecorationsOnTheGround) {
  ObjectMap map = Types();
  // Each entry holds the type index, the x and z fractions of the map, the yaw in degrees and the
  // name. The avatar takes no slot among the placed objects, so the rock, second in the list, is
  // in slot 0.
  map.placements = {{0, 0.5f, 0.5f, 0, "you"}, {1, 0.25f, 0.75f, 90, "r1"},
                    {4, 0.5f, 0.25f, -45, "t1"}, {3, 0.75f, 0.5f, 0, "lamp"},
                    {5, 0.125f, 0.125f, 0, "smk"}};
  LoadWith(map);
  auto* rock = At<StaticObject>(0);
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock->name, "r1");
  EXPECT_EQ(rock->category, Entity::kCategoryScenery);
  // x is 0.25 * 64 = 16, while z counts from the far side: (1 - 0.75) * 64 = 16.
  EXPECT_FLOAT_EQ(rock->placement.position.x, 16);
  EXPECT_FLOAT_EQ(rock->placement.position.z, 16);
  EXPECT_FLOAT_EQ(rock->placement.position.y, 100);
  EXPECT_FLOAT_EQ(rock->placement.yaw, 90 * 0.017453292f);
  // The rock's file gives no health, so this is the default.
  EXPECT_EQ(rock->health, 2000.0f);
  EXPECT_FALSE(rock->collectible);
  EXPECT_EQ(rock->label, "rock") << "without a label, the file's name";
  // Box and sphere from the mesh at the position.
  EXPECT_EQ(rock->GetBoxRef().min, (Vec3{15, 100, 15}));
  // The mesh reaches 1 to each side and 3 up from its foot, which gives 15 to 17 and 100 to 103.
  // Its footprint is square, so the quarter turn leaves these numbers unchanged.
  EXPECT_EQ(rock->GetBoxRef().max, (Vec3{17, 103, 17}));
  EXPECT_EQ(rock->GetSphere().centre, (Vec3{16, 101.5f, 16}));
  // The object's sphere is 4 units larger than the mesh's own.
  EXPECT_FLOAT_EQ(rock->GetSphere().radius, meshes.Get(rock->mesh)->Radius() + 4);

  auto* tree = At<ProceduralTree>(1);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->name, "t1");
  // The fractions 0.5 and 0.25 put the tree at x = 32 and z = 0.75 * 64 = 48, and its box starts
  // exactly at that foot point.
  EXPECT_EQ(tree->GetBoxRef().min, (Vec3{32, 100, 48}));
  EXPECT_EQ(tree->BranchCount(), 3);

  // A light without a mesh stands where its object stands.
  auto* lamp = At<StaticObject>(2);
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->mesh, -1);
  // Of the five types placed here the lamp alone has a light section.
  ASSERT_EQ(world.Lights().size(), 1u);
  EXPECT_EQ(world.Resolve(world.Lights()[0]), lamp);
  EXPECT_EQ(lamp->light.position, (Vec3{48, 100, 32}));
  EXPECT_FLOAT_EQ(lamp->light.green, 0.5f);

  // A stream without a mesh: its emitter rides particle_y_offset above.
  auto* chimney = At<StaticObject>(3);
  ASSERT_NE(chimney, nullptr);
  ASSERT_TRUE(chimney->particles);
  // x is 0.125 * 64 = 8, z is 0.875 * 64 = 56, and y is the ground's 100 plus the offset of 12.
  EXPECT_EQ(chimney->particles->emitter, (Vec3{8, 112, 56}));
  EXPECT_EQ(world.Placed(4), nullptr);
  // Nothing of these types is reported as left out.
  for (const std::string& line : messages) EXPECT_EQ(line.find("left out"), std::string::npos);
}

TEST_F(StaticObjectTest, LightsLeaveWithTheirObjects) {
  ObjectMap map = Types();
  map.placements = {{0, 0.5f, 0.5f, 0, "you"}, {2, 0.25f, 0.5f, 0, "gem"}, {3, 0.5f, 0.5f, 0, "l1"},
                    {3, 0.75f, 0.5f, 0, "l2"}};
  LoadWith(map);
  ASSERT_EQ(world.Lights().size(), 3u);
  // Restart goes through the object map again; if the old lights were kept, the list would grow
  // from 3 to 6.
  world.Restart();
  ASSERT_EQ(world.Lights().size(), 3u);  // read again, not doubled
  EXPECT_EQ(world.Resolve(world.Lights()[1]), At<StaticObject>(1));
  // An object that goes takes its light with it.
  auto lit = [&] {
    std::vector<const Entity*> carriers;
    // The list may still hold handles of objects that are gone. Those resolve to null and are
    // skipped, so the checks below count living carriers instead of the list's size.
    for (EntityHandle h : world.Lights())
      if (const Entity* e = world.Resolve(h)) carriers.push_back(e);
    return carriers;
  };
  world.SetPlaced(1, nullptr);
  ASSERT_EQ(lit().size(), 2u);
  // The gem in slot 0 and the second lamp in slot 2 remain, still in list order.
  EXPECT_EQ(lit()[1], At<StaticObject>(2));
  // A full table refuses an object: its light does not stay behind.
  for (int i = 0; i < World::kPlacedSlots; ++i)
    if (!world.Placed(i)) world.SetPlaced(i, std::make_unique<Entity>());
  // Reading succeeds even though no object finds a free slot. The two lights counted afterwards
  // are those of the objects that were already there.
  ASSERT_TRUE(world.ReadObjectMap("..\\maps\\objects.m4d"));
  EXPECT_EQ(lit().size(), 2u);
}

TEST_F(StaticObjectTest, LightsBakedIntoTheLightmapInListOrder) {
  ObjectMap map = Types();
  map.placements = {{0, 0.5f, 0.5f, 0, "you"}};
  // Ten lit gems are more than the seven light slots checked below, so the order of the list
  // decides which of them get a slot.
  for (int i = 0; i < 10; ++i)
    map.placements.push_back({2, 0.1f + 0.08f * i, 0.3f, 0, "g" + std::to_string(i)});
  LoadWith(map);
  ASSERT_EQ(world.Lights().size(), 10u);
  Look(32, -20);
  world.SetLightsForLightmap(device);
  RenderBackend& b = device.Backend();
  // Slot 0 is not checked. Slot n holds the light of the object in slot n - 1, so slots 1 to 7
  // carry gems 0 to 6.
  for (int slot = 1; slot < 8; ++slot) {
    ASSERT_TRUE(b.IsLightEnabled(slot));
    const Light& light = b.GetLight(slot);
    EXPECT_EQ(light.position, At<StaticObject>(slot - 1)->placement.position);
    EXPECT_FLOAT_EQ(light.diffuse.b, 1);
    // The lightmap uses a tenth of the light's colour as ambient: green 0.4 gives 0.04. Drawing an
    // entity, further down, uses a third: blue 1 gives 0.3333.
    EXPECT_FLOAT_EQ(light.ambient.g, 0.04f);
    EXPECT_EQ(light.range, 30);
  }
  // Drawing a gem lights it with the gems whose light reaches it.
  world.SetLightsForEntity(device, 6.4f, 100, 44.8f, 1);
  EXPECT_TRUE(b.IsLightEnabled(1));
  EXPECT_FLOAT_EQ(b.GetLight(1).ambient.b, 0.33333334f);
}

TEST_F(StaticObjectTest, CollectiblesPickedUpLeaveTheScene) {
  ObjectMap map = Types();
  map.placements = {{0, 0.5f, 0.5f, 0, "you"}, {2, 0.5f, 0.4f, 0, "gem"}};
  LoadWith(map);
  auto* gem = At<StaticObject>(0);
  ASSERT_NE(gem, nullptr);
  EXPECT_TRUE(gem->collectible);
  EXPECT_EQ(gem->label, "a blue gem");
  Avatar& avatar = world.GetAvatar();
  Vec3 at = gem->placement.position;
  // The gem is at z = 0.6 * 64 = 38.4 and the avatar at 32 on the same x, so they are 6.4 apart,
  // well within 30.
  EXPECT_EQ(world.FindNearest(avatar.placement.position, 30), gem);
  HitRecord hit;
  // The segment runs 10 units along x, one unit above the gem's foot, straight through its box.
  // The default health of 2000 therefore drops to 1990.
  EXPECT_TRUE(world.HitAny(at + Vec3{-5, 1, 0}, at + Vec3{5, 1, 0}, hit, false));
  EXPECT_FLOAT_EQ(gem->health, 1990);  // the segment's length

  // From here on the same search and the same segment as above must miss the gem, although it has
  // not moved yet. The pointer stays in use, so the gem has to outlive being picked up.
  avatar.AddChild(gem);
  EXPECT_EQ(world.FindNearest(avatar.placement.position, 30), nullptr);
  EXPECT_FALSE(world.HitAny(at + Vec3{-5, 1, 0}, at + Vec3{5, 1, 0}, hit, false));
  // The eye faces the gem from z = 0, so an unchanged polygon count comes from its being carried
  // and not from its being out of view.
  Look(32, 0);
  int before = device.PolygonCount();
  gem->Draw(device, meshes, &world.GetCamera(), timer);
  EXPECT_EQ(device.PolygonCount(), before);
  // Carried along, light and all.
  avatar.placement.position = {40, 100, 40};
  // Update brings the carried light along. The checks compare it with the avatar's position after
  // the step, not with 40, so they hold even if the step moves the avatar itself.
  world.Update(0.01f);
  EXPECT_EQ(gem->light.position.x, avatar.placement.position.x);
  EXPECT_EQ(gem->light.position.z, avatar.placement.position.z);
}

TEST_F(StaticObjectTest, StreamsToggleAndShowWithoutAMesh) {
  ObjectMap map = Types();
  map.placements = {{0, 0.5f, 0.5f, 0, "you"}, {5, 0.5f, 0.25f, 0, "smk"}, {1, 0.5f, 0.3f, 0, "r"}};
  LoadWith(map);
  auto* chimney = At<StaticObject>(0);
  ASSERT_NE(chimney, nullptr);
  ASSERT_TRUE(chimney->particles);
  EXPECT_EQ(chimney->particles->continuous, 1);
  // A first argument of 0 switches the stream off and on again; 1, tried below, leaves it as it
  // is.
  chimney->Act(0, 0, 0, 0);
  EXPECT_EQ(chimney->particles->continuous, 0);
  chimney->Act(0, 0, 0, 0);
  EXPECT_EQ(chimney->particles->continuous, 1);
  chimney->Act(1, 0, 0, 0);
  EXPECT_EQ(chimney->particles->continuous, 1);
  // The rock's particles pointer is null, so Act has to cope without one.
  At<StaticObject>(1)->Act(0, 0, 0, 0);  // a rock has no stream to toggle

  for (int i = 0; i < 10; ++i) world.Update(0.1f);
  EXPECT_GT(chimney->particles->liveCount, 0);
  // No mesh: seen by its particles' box, drawn by handing them to the world.
  Look(32, 0);
  timer.Tick();
  // With true as the last argument, an object is reported visible once per timer tick. The second
  // call, with no Tick between, gives false though nothing has moved.
  EXPECT_TRUE(chimney->IsVisible(device, timer, true));
  EXPECT_FALSE(chimney->IsVisible(device, timer, true));
  chimney->Draw(device, meshes, &world.GetCamera(), timer);
  EXPECT_TRUE(world.IsDrawingParticles(*chimney->particles));
  Look(32, 200);  // past it, looking away
  // Passing false leaves out the once-per-tick rule, so this answer comes from the view alone.
  EXPECT_FALSE(chimney->IsVisible(device, timer, false));
  EXPECT_EQ(chimney->GetBoxRef().min, (Vec3{}));  // no bounds of its own
}

}  // namespace

// HitAny refuses most objects on a sphere before it turns the segment into
// their model space, and keeps each placement's inverse until the object
// moves: it must still answer as a test of every object in slot order does.
TEST_F(StaticObjectTest, HitAnyAnswersAsATestOfEveryObjectInTurn) {
  ObjectMap map = Types();
  map.placements = {{0, 0.5f, 0.5f, 0, "you"}};
  // The rocks stand in a diagonal row about 9 units apart, so a segment can meet more than one of
  // them.
  for (int i = 0; i < 6; ++i)
    map.placements.push_back({1, 0.2f + 0.12f * i, 0.3f + 0.07f * i, 0, "r" + std::to_string(i)});
  LoadWith(map);
  std::vector<StaticObject*> rocks;
  for (int i = 0; i < 6; ++i) rocks.push_back(At<StaticObject>(i));
  for (StaticObject* r : rocks) ASSERT_NE(r, nullptr);
  // All six rocks share one mesh, so one set of collision groups serves the reference test for
  // each of them.
  const std::vector<CollisionGroup>& bark = meshes.Get(rocks[0]->mesh)->Collision();

  // A fixed seed makes each run draw the same numbers, so a failure can be repeated. The unsigned
  // product wraps at 32 bits by definition; 15 of its upper bits are scaled to -1 to 1 and then to
  // the range asked for.
  uint32_t seed = 80000;
  auto next = [&seed](float range) {
    seed = seed * 214013 + 2531011;
    return (float((seed >> 16) & 0x7FFF) / 32767.0f * 2 - 1) * range;
  };
  int hits = 0, misses = 0;
  for (int round = 0; round < 4; ++round) {
    // Every round turns and moves the rocks: a kept inverse must follow.
    for (size_t i = 0; i < rocks.size(); ++i) {
      Placement& p = rocks[i]->placement;
      p.position += Vec3{next(2), next(1), next(2)};
      p.yaw = next(3.1f);
      // Even rounds turn the rocks by yaw alone, odd rounds about all three axes.
      p.pitch = round % 2 ? next(1.5f) : 0;
      p.roll = round % 2 ? next(1.5f) : 0;
    }
    for (int i = 0; i < 300; ++i) {
      // 1.5 is half the box's height, so the aim scatters by up to 4 units around a rock's middle
      // and often passes beside it.
      const Vec3 aim = rocks[size_t(i) % rocks.size()]->placement.position +
                       Vec3{next(4), next(4) + 1.5f, next(4)};
      const Vec3 start = aim + Vec3{next(8), next(8), next(8)};
      // The factor lies between 0 and 2: the segment may stop short of the aim or go on to twice
      // the distance.
      const Vec3 end = start + (aim - start) * (1 + next(1));
      HitRecord expected;
      bool expectHit = false;
      // The search stops at the first slot that is hit, even if a later rock lies nearer to the
      // start. HitAny has to return that same rock's record.
      for (StaticObject* r : rocks)
        if (SegmentTestGroups(bark, PlacementMatrix(r->placement), start, end, expected)) {
          expectHit = true;
          break;
        }
      HitRecord got;
      ASSERT_EQ(world.HitAny(start, end, got, false), expectHit) << round << " " << i;
      if (!expectHit) {
        ++misses;
        continue;
      }
      ++hits;
      // The comparison is exact, with no tolerance, so a shortcut in HitAny may skip objects but
      // must not change the arithmetic of a hit.
      EXPECT_EQ(got.point, expected.point) << round << " " << i;
      EXPECT_EQ(got.normal, expected.normal) << round << " " << i;
      EXPECT_EQ(got.distance, expected.distance) << round << " " << i;
      EXPECT_EQ(got.segment, expected.segment) << round << " " << i;
    }
  }
  // The table tries both answers often.
  EXPECT_GT(hits, 100);
  // Four rounds of 300 segments make 1200 in all. Without these two minimums, a run of nothing but
  // misses would pass unnoticed.
  EXPECT_GT(misses, 100);
}
