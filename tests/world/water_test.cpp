#include <cmath>

#include "world_fixture.h"

namespace {

uint8_t Zero(int, int) { return 0; }

class WaterTest : public WorldTest {
 protected:
  // 32 x 32 samples in a 4 x 4 grid of leaves of 8 x 8 cells.
  void LoadWater(uint8_t (*ground)(int, int), uint8_t (*water)(int, int)) {
    MapSpec spec;
    spec.quadDepth = 3;
    WriteMap("..\\maps\\test.ini", spec, 32, 32, ground, water);
    ASSERT_TRUE(Load());
    ASSERT_EQ(Ground().Stats().gridX, 4);
  }
  const Terrain& Ground() const { return world.GetTerrain(); }
  const TerrainNode& Leaf(int x, int z) const { return *Ground().Leaf(x, z); }
  // Every leaf of the 4 x 4 grid.
  std::vector<const TerrainNode*> Leaves() const {
    std::vector<const TerrainNode*> leaves;
    for (int z = 0; z < 4; ++z)
      for (int x = 0; x < 4; ++x) leaves.push_back(Ground().Leaf(x, z));
    return leaves;
  }
};

TEST_F(WaterTest, WaterBelowTheTerrainMakesNothing) {
  LoadWater([](int, int) -> uint8_t { return 50; }, [](int, int) -> uint8_t { return 20; });
  EXPECT_EQ(Ground().Stats().waterTriangles, 0);
  for (const TerrainNode* leaf : Leaves()) {
    EXPECT_EQ(leaf->flow.x, 0);
    EXPECT_EQ(leaf->flow.z, 0);
  }
}

TEST_F(WaterTest, LevelWaterDoesNotFlow) {
  LoadWater(Zero, [](int, int) -> uint8_t { return 20; });
  EXPECT_EQ(Ground().Stats().waterTriangles, 2 * 32 * 32);
  world.Update(1.0f);
  for (const TerrainNode* leaf : Leaves()) {
    EXPECT_FLOAT_EQ(leaf->flow.x, 0);
    EXPECT_FLOAT_EQ(leaf->flowOffset.x, 0);
    EXPECT_FLOAT_EQ(leaf->flowOffset.z, 0);
  }
}

TEST_F(WaterTest, WaterRisingTowardsXFlowsWithSmoothingInGridOrder) {
  // Water 25 + 5 col over dry-bottomed ground: every cell is wet, every
  // triangle has the same downward normal.
  LoadWater(Zero, [](int c, int) -> uint8_t { return uint8_t(10 + 2 * c); });
  float s = 4, d = 5;
  float nx = d / std::sqrt(d * d + s * s);
  float raw = 2 * 64 * nx / (9 * 9 / 6);
  // The border keeps its own flow.
  EXPECT_NEAR(Leaf(0, 0).flow.x, raw, 1e-4);
  EXPECT_NEAR(Leaf(3, 2).flow.x, raw, 1e-4);
  EXPECT_NEAR(Leaf(1, 3).flow.x, raw, 1e-4);
  // (1, 1) sees four raw neighbours; (2, 1) already sees the smoothed (1, 1).
  EXPECT_NEAR(Leaf(1, 1).flow.x, raw * 7 / 3, 1e-4);
  EXPECT_NEAR(Leaf(2, 1).flow.x, raw + (raw + raw * 7 / 3 + raw + raw) / 3, 1e-4);
  EXPECT_NEAR(Leaf(0, 0).flow.z, 0, 1e-6);
  world.Update(0.5f);
  EXPECT_NEAR(Leaf(0, 0).flowOffset.x, 0.5f * raw, 1e-4);
}

TEST_F(WaterTest, UnderWater) {
  LoadWater(Zero, [](int, int) -> uint8_t { return 20; });  // water at 50
  Vec3 normal;
  EXPECT_TRUE(world.IsUnderWater({40, 49, 40}, &normal));
  EXPECT_NEAR(normal.y, 1, 1e-6);
  EXPECT_TRUE(world.IsUnderWater({40, 50, 40}, nullptr));
  EXPECT_FALSE(world.IsUnderWater({40, 51, 40}, nullptr));
  // Outside the map the water is at 0.
  EXPECT_TRUE(world.IsUnderWater({-5, 0, 40}, nullptr));
  EXPECT_FALSE(world.IsUnderWater({-5, 0.1f, 40}, nullptr));
}

}  // namespace
