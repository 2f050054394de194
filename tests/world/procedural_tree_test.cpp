// Trees: their INI keys, the shape and size of what grows, the order in which
// growth draws from the game's random generator, hit tests and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "entities/mesh.h"
#include "entities/mesh_manager.h"
#include "input/clock.h"
#include "render/graphics_device.h"
#include "support/temp_dir.h"
#include "world/procedural_tree.h"
#include "world/random.h"

namespace {

TreeSettings Bush(int depth) {
  TreeSettings s;
  s.maxDepth = depth;
  s.twist = 30;
  s.pitchMinA = 10, s.pitchMaxA = 30, s.pitchMinB = 20, s.pitchMaxB = 50;
  s.yawRange = 90;
  s.depthEffect = 1;
  s.gravityA = 0.2f, s.gravityB = 0.3f;
  s.branchSize = 10;
  s.shrinkRate = 0.8f;
  s.branchThickness = 2;
  s.leafThreshold = 0.5f;
  s.leafSize = 3;
  return s;
}

// The generator's value after `draws` numbers from `seed`.
int ValueAfter(uint32_t seed, int draws) {
  game_random::Seed(seed);
  for (int i = 0; i < draws; ++i) game_random::Next();
  return game_random::Next();
}

TEST(TreeGrowth, BranchesVerticesAndIndicesByDepth) {
  struct Case {
    int depth;
    int branches, barkVertices, barkIndices;
  } cases[] = {{1, 1, 12, 36}, {3, 7, 48, 252}, {6, 63, 384, 63 * 36}};
  for (const Case& c : cases) {
    game_random::Seed(game_random::kStartSeed);
    TreeGeometry tree = GrowTree(Bush(c.depth));
    EXPECT_EQ(tree.branchCount, c.branches) << c.depth;
    EXPECT_EQ(tree.barkVertices.size(), size_t(c.barkVertices)) << c.depth;
    EXPECT_EQ(tree.barkIndices.size(), size_t(c.barkIndices)) << c.depth;
    size_t triangleVertices = 0;
    for (const CollisionGroup& group : tree.collision) triangleVertices += group.vertices.size();
    EXPECT_EQ(triangleVertices, size_t(c.barkIndices)) << c.depth;
    EXPECT_EQ(tree.leafVertices.size(), size_t(tree.leafCount) * 4) << c.depth;
    EXPECT_EQ(tree.leafIndices.size(), size_t(tree.leafCount) * 6) << c.depth;
    for (uint16_t i : tree.barkIndices) ASSERT_LT(i, tree.barkVertices.size());
  }
  // Depth 1 is the trunk alone, of radius 0: it carries leaves once the
  // threshold is 0 or more, and none below.
  TreeSettings s = Bush(1);
  s.leafThreshold = 0;
  EXPECT_EQ(GrowTree(s).leafCount, 4);
  s.leafThreshold = -0.1f;
  EXPECT_EQ(GrowTree(s).leafCount, 0);
  // Depth 3 with radii 2 x 2/3, 2 x 1/3, 0: the four tips carry leaves at 0.5.
  EXPECT_EQ(GrowTree(Bush(3)).leafCount, 16);
}

TEST(TreeGrowth, TheTrunkStandsOnItsFootRing) {
  TreeSettings s = Bush(2);
  s.shrinkRate = 0.5f;
  TreeGeometry tree = GrowTree(s);
  // Foot ring at the root, unlit; the trunk's ring at 0.5^2 x 10 up, radius 2 x 1/2.
  EXPECT_EQ(tree.barkVertices[0].position, (Vec3{0, 0, 1}));
  EXPECT_EQ(tree.barkVertices[0].normal, (Vec3{}));
  EXPECT_FLOAT_EQ(tree.barkVertices[0].v0, 1.0f);
  EXPECT_EQ(tree.barkVertices[1].position, (Vec3{1, 0, 0.5f}));
  EXPECT_FLOAT_EQ(tree.barkVertices[1].u0, 1);
  const TreeVertex& ring = tree.barkVertices[6];
  EXPECT_NEAR(ring.position.x, 0, 1e-6);
  EXPECT_NEAR(ring.position.y, 2.5f, 1e-6);
  EXPECT_NEAR(ring.position.z, 1, 1e-6);
  EXPECT_NEAR(ring.normal.z, 1, 1e-6);
  // Level 2 is even: its rings sit at v = 0.
  EXPECT_EQ(ring.v0, 0);
  // The first triangle joins the foot ring to the trunk's.
  EXPECT_EQ(tree.barkIndices[0], 0);
  EXPECT_EQ(tree.barkIndices[1], 6);
  EXPECT_EQ(tree.barkIndices[2], 7);
}

TEST(TreeGrowth, NoDepthEffectGrowsStraightUpDroopingByGravity) {
  TreeSettings s = Bush(3);
  s.depthEffect = 0;
  TreeGeometry tree = GrowTree(s);
  for (const TreeVertex& v : tree.barkVertices) {
    // Every ring stays centred on the y axis: radii are at most 2.
    ASSERT_LE(std::fabs(v.position.x), 2.0f + 1e-5f);
    ASSERT_LE(std::fabs(v.position.z), 2.0f + 1e-5f);
  }
  // Trunk ring at 0.8^2 x 10; its first child droops by 3 x 0.2 and grows 0.8^3 x 10.
  EXPECT_NEAR(tree.barkVertices[6].position.y, 6.4f, 1e-5);
  EXPECT_NEAR(tree.barkVertices[12].position.y, 6.4f - 0.6f + 5.12f, 1e-4);
}

TEST(TreeGrowth, RandomDrawsInTheirOrder) {
  // Depth 2: the trunk draws 4 leaf rolls; each child its pitch, its yaw and
  // 4 rolls; the second child a twist roll besides, unless twist is 0.
  struct Case {
    int twist, pitchRange, yawRange, draws;
  } cases[] = {{30, 20, 90, 17}, {0, 20, 90, 16}, {1, 20, 90, 17}, {0, 0, 0, 12}};
  for (const Case& c : cases) {
    TreeSettings s = Bush(2);
    s.twist = c.twist;
    s.pitchMaxA = s.pitchMinA + c.pitchRange;
    s.pitchMaxB = s.pitchMinB + c.pitchRange;
    s.yawRange = c.yawRange;
    game_random::Seed(1234);
    GrowTree(s);
    const int next = game_random::Next();
    EXPECT_EQ(next, ValueAfter(1234, c.draws)) << c.twist << " " << c.yawRange;
  }
  // Twist 1 draws a roll that is always 0: the bark is that of twist 0, and
  // only what is drawn after the roll (here the last leaf rolls) moves on.
  TreeSettings one = Bush(2), none = Bush(2);
  one.twist = 1;
  none.twist = 0;
  game_random::Seed(99);
  TreeGeometry a = GrowTree(one);
  game_random::Seed(99);
  TreeGeometry b = GrowTree(none);
  ASSERT_EQ(a.barkVertices.size(), b.barkVertices.size());
  for (size_t i = 0; i < a.barkVertices.size(); ++i)
    EXPECT_EQ(a.barkVertices[i].position, b.barkVertices[i].position) << i;
  ASSERT_EQ(a.leafVertices.size(), 32u);
  EXPECT_EQ(a.leafVertices[0].position, b.leafVertices[0].position);
  EXPECT_FALSE(a.leafVertices[31].position == b.leafVertices[31].position);
}

TEST(TreeGrowth, TheSameSeedGrowsTheSameForest) {
  auto grow = [] {
    game_random::Seed(game_random::kStartSeed);
    std::vector<TreeGeometry> forest;
    for (int i = 0; i < 3; ++i) forest.push_back(GrowTree(Bush(5)));
    return forest;
  };
  std::vector<TreeGeometry> first = grow(), second = grow();
  for (size_t t = 0; t < first.size(); ++t) {
    ASSERT_EQ(first[t].barkVertices.size(), second[t].barkVertices.size());
    for (size_t i = 0; i < first[t].barkVertices.size(); ++i)
      ASSERT_EQ(first[t].barkVertices[i].position, second[t].barkVertices[i].position);
    for (size_t i = 0; i < first[t].leafVertices.size(); ++i)
      ASSERT_EQ(first[t].leafVertices[i].position, second[t].leafVertices[i].position);
  }
  // Trees grown one after the other differ: each takes the sequence further.
  EXPECT_FALSE(first[0].barkVertices.back().position == first[1].barkVertices.back().position);
}

TEST(TreeGrowth, SphereHoldsEveryVertexAndALeafMore) {
  TreeGeometry tree = GrowTree(Bush(4));
  for (const auto* list : {&tree.barkVertices, &tree.leafVertices})
    for (const TreeVertex& v : *list)
      ASSERT_LE(Length(v.position - tree.sphere.centre), tree.sphere.radius - 3 + 1e-4f);
}

TEST(TreeSettings, KeysOfTheTreeSection) {
  TempGameDir dir;
  dir.Write("art/tree.ini",
            "[tree]\nleaf=..\\art\\l.png\nleaf_a=..\\art\\l_a.bmp\nbark=..\\art\\b.tga\n"
            "depth=4\ntwist=12.7\npitchmina=-3.9\npitchmaxa=40\npitchminb=5\npitchmaxb=60\n"
            "yawrange=90.5\ndeptheffect=0.75\ngravitya=0.25\ngravityb=0.5\nbranchsize=14\n"
            "shrinkrate=0.8\nbranchthickness=2.5\nbranchleafthreshold=0.4\nleafsize=6\n");
  TreeSettings s = TreeSettings::Read("..\\art\\tree.ini");
  EXPECT_EQ(s.leafTexture, "..\\art\\l.png");
  EXPECT_EQ(s.leafAlpha, "..\\art\\l_a.bmp");
  EXPECT_EQ(s.barkTexture, "..\\art\\b.tga");
  EXPECT_EQ(s.maxDepth, 4);
  EXPECT_EQ(s.twist, 12);       // truncated
  EXPECT_EQ(s.pitchMinA, -3);   // towards zero
  EXPECT_EQ(s.pitchMaxA, 40);
  EXPECT_EQ(s.pitchMinB, 5);
  EXPECT_EQ(s.pitchMaxB, 60);
  EXPECT_EQ(s.yawRange, 90);
  EXPECT_FLOAT_EQ(s.depthEffect, 0.75f);
  EXPECT_FLOAT_EQ(s.gravityA, 0.25f);
  EXPECT_FLOAT_EQ(s.gravityB, 0.5f);
  EXPECT_FLOAT_EQ(s.branchSize, 14);
  EXPECT_FLOAT_EQ(s.shrinkRate, 0.8f);
  EXPECT_FLOAT_EQ(s.branchThickness, 2.5f);
  EXPECT_FLOAT_EQ(s.leafThreshold, 0.4f);
  EXPECT_FLOAT_EQ(s.leafSize, 6);

  // Absent keys are 0 and "nostring"; depths outside 1..12 are brought in,
  // and numbers too large for an angle are held at a million degrees.
  dir.Write("art/odd.ini", "[tree]\ndepth=0\ntwist=99999999999\n");
  s = TreeSettings::Read("..\\art\\odd.ini");
  EXPECT_EQ(s.maxDepth, 1);
  EXPECT_EQ(s.twist, 1000000);
  EXPECT_EQ(s.leafTexture, "nostring");
  EXPECT_EQ(s.branchSize, 0);
  dir.Write("art/odd.ini", "[tree]\ndepth=40\n");
  s = TreeSettings::Read("..\\art\\odd.ini");
  EXPECT_EQ(s.maxDepth, TreeSettings::kMaxDepth);
  TreeGeometry deepest = GrowTree(Bush(40));
  EXPECT_EQ(deepest.branchCount, 4095);
  EXPECT_LE(deepest.barkVertices.size(), 65536u);
  EXPECT_LE(deepest.leafVertices.size(), 65536u);
}

TEST(TreeSettings, SizesPastWhatTheGameAffordsAreCutWithALine) {
  TempGameDir dir;
  dir.Write("art/huge.ini",
            "[tree]\ndepth=40\nbranchsize=1e6\nleafsize=900000\nshrinkrate=3\n"
            "branchthickness=25\n");
  std::vector<std::string> said;
  TreeSettings s = TreeSettings::Read("..\\art\\huge.ini",
                                      [&](std::string_view line) { said.emplace_back(line); });
  EXPECT_EQ(s.maxDepth, TreeSettings::kMaxDepth);
  EXPECT_EQ(s.branchSize, TreeSettings::kMaxBranchSize);
  EXPECT_EQ(s.leafSize, TreeSettings::kMaxLeafSize);
  EXPECT_EQ(s.shrinkRate, TreeSettings::kMaxShrinkRate);
  EXPECT_EQ(s.branchThickness, TreeSettings::kMaxBranchThickness);
  const std::vector<std::string> expected = {
      "..\\art\\huge.ini: depth 40 is more than a tree can grow, cut to 12",
      "..\\art\\huge.ini: branchsize 1e+06 is more than a tree can grow, cut to 100",
      "..\\art\\huge.ini: shrinkrate 3 is more than a tree can grow, cut to 1",
      "..\\art\\huge.ini: branchthickness 25 is more than a tree can grow, cut to 20",
      "..\\art\\huge.ini: leafsize 900000 is more than a tree can grow, cut to 50",
  };
  EXPECT_EQ(said, expected);
  // Sizes within the limits are taken as they are, silently.
  said.clear();
  dir.Write("art/huge.ini", "[tree]\ndepth=12\nbranchsize=100\nleafsize=50\nshrinkrate=1\n");
  TreeSettings::Read("..\\art\\huge.ini", [&](std::string_view line) { said.emplace_back(line); });
  EXPECT_TRUE(said.empty());
}

// The bark is tested in runs of branches, each in its own sphere: every run
// holds its triangles, and a segment hits what it would hit against the whole
// bark at once.
TEST(TreeGrowth, RunsOfBranchesHitWhatTheWholeBarkHits) {
  game_random::Seed(game_random::kStartSeed);
  TreeGeometry tree = GrowTree(Bush(9));
  ASSERT_EQ(tree.collision.size(), size_t((511 + 15) / 16));
  CollisionGroup whole;
  for (const CollisionGroup& group : tree.collision) {
    ASSERT_LE(group.vertices.size(), size_t(TreeGeometry::kBranchesPerGroup * 36));
    for (const Vec3& v : group.vertices)
      ASSERT_LE(Length(v - group.sphere.centre), group.sphere.radius + 1e-3f);
    whole.vertices.insert(whole.vertices.end(), group.vertices.begin(), group.vertices.end());
  }
  whole.sphere = SphereAround(whole.vertices);
  const Mat4 at = Translation(5, 0, -3);
  int hits = 0;
  game_random::Seed(7);
  auto coordinate = [](float range) { return float(game_random::Next() % 2001 - 1000) / 1000 * range; };
  for (int i = 0; i < 400; ++i) {
    Vec3 a{coordinate(40), coordinate(20) + 20, coordinate(40)};
    Vec3 b{coordinate(40), coordinate(20) + 20, coordinate(40)};
    HitRecord runs, all;
    const bool hitRuns = SegmentTestGroups(tree.collision, at, a, b, runs);
    ASSERT_EQ(hitRuns, SegmentTestGroups({whole}, at, a, b, all)) << i;
    if (!hitRuns) continue;
    ++hits;
    EXPECT_FLOAT_EQ(runs.distance, all.distance) << i;
  }
  EXPECT_GT(hits, 20);
}

class TreeEntityTest : public ::testing::Test {
 protected:
  TreeEntityTest() : meshes(device) {
    device.SelectRenderer(RendererKind::Null);
    DisplayMode mode;
    mode.width = 640;
    mode.height = 480;
    mode.bitsPerPixel = 32;
    EXPECT_EQ(device.Create(nullptr, mode, 5000), 0) << device.ErrorText();
    dir.Write("art/oak.ini",
              "[properties]\ntype=random_tree\n[tree]\ndepth=3\nbranchsize=10\nshrinkrate=1\n"
              "branchthickness=2\nbranchleafthreshold=0.5\nleafsize=3\ndeptheffect=1\n"
              "pitchmina=10\npitchmaxa=30\npitchminb=10\npitchmaxb=30\nyawrange=60\n");
  }
  TempGameDir dir;
  GraphicsDevice device;
  MeshManager meshes;
  FrameTimer timer;
};

TEST_F(TreeEntityTest, BuffersBoundsAndDrawing) {
  ProceduralTree tree;
  tree.Load(&device, nullptr, &meshes, nullptr, "..\\art\\oak.ini");
  EXPECT_EQ(tree.BranchCount(), 7);
  EXPECT_EQ(tree.LeafCount(), 16);
  ASSERT_TRUE(tree.BarkVertices().Buffer());
  EXPECT_EQ(tree.BarkVertices().Stride(), 40);
  EXPECT_EQ(tree.BarkVertices().Fvf(), kFvfTreeVertex);
  EXPECT_EQ(tree.LeafVertices().VertexCount(), 64);

  tree.placement.position = {100, 20, 50};
  tree.placement.yaw = 1.5707964f;
  tree.UpdateBounds();
  EXPECT_EQ(tree.GetBoxRef().min, (Vec3{100, 20, 50}));
  EXPECT_EQ(tree.GetBoxRef().max, (Vec3{100, 20, 50}));
  EXPECT_FLOAT_EQ(tree.GetSphere().radius, tree.LocalSphere().radius);

  // The camera at (100, 30, 0) looking along +z sees the tree.
  Mat4 view;
  Inverse(Translation(100, 30, 0), view);
  device.SetViewTransform(view, true);
  EXPECT_TRUE(tree.IsVisible(device, timer, true));
  EXPECT_FALSE(tree.IsVisible(device, timer, true));  // once per frame
  EXPECT_TRUE(tree.IsVisible(device, timer, false));

  int before = device.PolygonCount();
  tree.Draw(device, meshes, nullptr, timer);
  EXPECT_EQ(device.PolygonCount() - before, tree.BarkTriangleCount() + 2 * tree.LeafCount());
  EXPECT_EQ(device.Backend().GetRenderState(RenderState::AlphaRef), 10u);

  // Looking away: not visible.
  Inverse(RotationY(3.1415927f) * Translation(100, 30, 0), view);
  device.SetViewTransform(view, true);
  EXPECT_FALSE(tree.IsVisible(device, timer, false));
}

TEST_F(TreeEntityTest, BulletsStrikeTheBarkWhereTheTreeStands) {
  ProceduralTree tree;
  tree.Load(nullptr, nullptr, nullptr, nullptr, "..\\art\\oak.ini");
  tree.placement.position = {100, 20, 50};
  tree.placement.yaw = 0.7f;
  HitRecord hit;
  // Through the trunk, two units above its foot.
  ASSERT_TRUE(tree.HitTest({90, 22, 50}, {110, 22, 50}, hit));
  EXPECT_NEAR(hit.point.y, 22, 1e-4);
  EXPECT_GT(hit.point.x, 97.5f);
  EXPECT_LT(hit.point.x, 100);
  EXPECT_LT(hit.normal.x, 0);
  // Beside it, and short of it.
  EXPECT_FALSE(tree.HitTest({90, 22, 60}, {110, 22, 60}, hit));
  EXPECT_FALSE(tree.HitTest({90, 22, 50}, {95, 22, 50}, hit));
}

}  // namespace
