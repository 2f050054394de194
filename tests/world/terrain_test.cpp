#include <climits>
#include <cmath>

#include "world/terrain.h"
#include "world_fixture.h"

namespace {

uint8_t Zero(int, int) { return 0; }

// A terrain built without a world or a device from a map written in the test.
class TerrainTest : public ::testing::Test {
 protected:
  bool Load(std::string_view map = "..\\maps\\test.ini") {
    std::string error;
    bool ok = terrain.Load(nullptr, map, error);
    EXPECT_EQ(ok, error.empty()) << error;
    return ok;
  }

  TempGameDir dir;
  Terrain terrain;
};

TEST_F(TerrainTest, QuadtreeShapeFollowsQuadDepth) {
  struct Case {
    int depth, leaves, grid, verts, pool, used;
  } cases[] = {
      {1, 1, 1, 129, 5, 0},     // one leaf over the whole map
      {3, 16, 4, 33, 85, 20},   // 32 x 32 cells, 4 + 16 nodes handed out
      {4, 64, 8, 17, 341, 84},
  };
  for (const Case& c : cases) {
    MapSpec spec;
    spec.quadDepth = c.depth;
    WriteMap("..\\maps\\test.ini", spec, 128, 128, Zero, Zero);
    ASSERT_TRUE(Load()) << c.depth;
    TerrainStats stats = terrain.Stats();
    EXPECT_EQ(stats.leaves, c.leaves) << c.depth;
    EXPECT_EQ(stats.gridX, c.grid);
    EXPECT_EQ(stats.gridZ, c.grid);
    EXPECT_EQ(stats.leafVertsX, c.verts);
    EXPECT_EQ(stats.leafVertsZ, c.verts);
    EXPECT_EQ(stats.poolNodes, c.pool);
    EXPECT_EQ(stats.usedNodes, c.used);
    // Every cell of every leaf is drawn as two triangles.
    int cells = (c.verts - 1) * (c.verts - 1) * c.leaves;
    EXPECT_EQ(stats.flatTriangles + stats.steepTriangles + stats.blendTriangles, 2 * cells);
  }
}

TEST_F(TerrainTest, LayersFollowSlopeAndWater) {
  struct Case {
    const char* what;
    uint8_t (*ground)(int, int);
    uint8_t (*water)(int, int);
    bool allFlat, allSteep;
  } cases[] = {
      {"flat and dry", [](int, int) -> uint8_t { return 40; }, Zero, true, false},
      {"under water", Zero, [](int, int) -> uint8_t { return 10; }, false, true},
      {"a cliff along x", [](int c, int) -> uint8_t { return uint8_t(c * 8); }, Zero, false, true},
  };
  for (const Case& c : cases) {
    MapSpec spec;
    spec.quadDepth = 2;
    WriteMap("..\\maps\\test.ini", spec, 32, 32, c.ground, c.water);
    ASSERT_TRUE(Load()) << c.what;
    TerrainStats stats = terrain.Stats();
    if (c.allFlat) {
      EXPECT_EQ(stats.steepTriangles, 0) << c.what;
    }
    if (c.allSteep) {
      EXPECT_EQ(stats.flatTriangles, 0) << c.what;
    }
  }
}

TEST_F(TerrainTest, HeightsComeFromTheBlueByteWithRowsReversed) {
  MapSpec spec;
  // Blue 1, 2, 3 give heights 2, 5, 7; row 0 is the image's bottom row.
  WriteMap("..\\maps\\test.ini", spec, 8, 8,
           [](int c, int r) -> uint8_t { return r == 0 ? uint8_t(c + 1) : 0; }, Zero);
  ASSERT_TRUE(Load());
  EXPECT_EQ(terrain.Height(0, 0), 2);
  EXPECT_EQ(terrain.Height(1, 0), 5);
  EXPECT_EQ(terrain.Height(2, 0), 7);
  EXPECT_EQ(terrain.Height(0, 1), 0);
}

TEST_F(TerrainTest, GroundHeight) {
  MapSpec spec;
  spec.spacing = 4;
  // A plane tilted only along x: height 5 per column.
  WriteMap("..\\maps\\test.ini", spec, 16, 16,
           [](int c, int) -> uint8_t { return uint8_t(2 * c + 2); }, Zero);
  ASSERT_TRUE(Load());
  EXPECT_FLOAT_EQ(terrain.GroundHeight(0, 0, false, nullptr, nullptr, nullptr),
                  terrain.Height(0, 0));
  // The centre of cell (3, 2) is the mean of its corners.
  float mean = (terrain.Height(3, 2) + terrain.Height(4, 2) + terrain.Height(3, 3) +
                terrain.Height(4, 3)) / 4;
  float up = 0;
  Vec3 normal;
  Plane plane;
  EXPECT_NEAR(terrain.GroundHeight(14, 10, false, &up, &normal, &plane), mean, 1e-3);
  EXPECT_NEAR(Length(normal), 1, 1e-5);
  EXPECT_LT(normal.x, 0);  // leans away from the rising side
  EXPECT_NEAR(normal.z, 0, 1e-6);
  EXPECT_FLOAT_EQ(up, plane.b);
  // At and past the far edge, and before the near one: 0, outputs untouched.
  float untouched = 7;
  EXPECT_EQ(terrain.GroundHeight(4 * 16, 8, false, &untouched, nullptr, nullptr), 0);
  EXPECT_EQ(terrain.GroundHeight(8, 4 * 16, false, &untouched, nullptr, nullptr), 0);
  EXPECT_EQ(terrain.GroundHeight(-0.01f, 8, false, &untouched, nullptr, nullptr), 0);
  // A figure flung to infinity and back is nowhere (the sanitizer build
  // catches a cell index made from it).
  EXPECT_EQ(terrain.GroundHeight(NAN, 8, false, &untouched, nullptr, nullptr), 0);
  EXPECT_EQ(terrain.GroundHeight(8, NAN, false, &untouched, nullptr, nullptr), 0);
  EXPECT_EQ(untouched, 7);
  // Past the last sample column the query goes on along the last cell.
  EXPECT_NEAR(terrain.GroundHeight(63.9f, 30, false, nullptr, nullptr, nullptr), 84.875f, 1e-3);
}

// The particles' quick height and slope: GroundHeight's answer within rounding at every
// point, on both triangles of a cell, along the edges, past the last sample
// column and off the map.
TEST_F(TerrainTest, HeightAtIsGroundHeight) {
  MapSpec spec;
  spec.spacing = 8;
  WriteMap("..\\maps\\test.ini", spec, 32, 24,
           [](int c, int r) -> uint8_t { return uint8_t((c * 37 + r * r * 11) % 256); }, Zero);
  ASSERT_TRUE(Load());
  const float wide = 8 * 32, deep = 8 * 24;
  // GroundHeight meets the plane with a line from y 5000 to -5000: its
  // rounding is some steps of floats near 5000.
  const float kRounding = 1e-2f;
  int checked = 0;
  for (float x = -9; x <= wide + 9; x += 0.37f)
    for (float z = -9; z <= deep + 9; z += 0.41f, ++checked) {
      // Off the map the normal is straight up.
      Vec3 expectedNormal{0, 1, 0};
      const float expected = terrain.GroundHeight(x, z, false, nullptr, &expectedNormal, nullptr);
      ASSERT_NEAR(terrain.HeightAt(x, z), expected, kRounding)
          << x << " " << z;
      ASSERT_NEAR(Length(terrain.NormalAt(x, z) - expectedNormal), 0, 1e-5f) << x << " " << z;
    }
  EXPECT_GT(checked, 30000);
  // Sample corners and cell edges exactly.
  for (int c = 0; c < 32; ++c)
    for (int r = 0; r < 24; ++r) {
      const float x = 8.0f * c, z = 8.0f * r;
      EXPECT_NEAR(terrain.HeightAt(x, z),
                  terrain.GroundHeight(x, z, false, nullptr, nullptr, nullptr), kRounding)
          << c << " " << r;
    }
  // What is not a place on the map is off it.
  for (float bad : {NAN, INFINITY, -INFINITY, wide, -0.001f}) {
    EXPECT_EQ(terrain.HeightAt(bad, 8), 0) << bad;
    EXPECT_EQ(terrain.HeightAt(8, bad == wide ? deep : bad), 0) << bad;
  }
}

TEST_F(WorldTest, UnusableMapsAreRefusedWithTheReason) {
  struct Case {
    const char* what;
    std::string ini;
    int waterSize;
    const char* reason;
  } cases[] = {
      {"spacing absent", "[map]\nquad_depth=2\nheightmap=..\\maps\\h.bmp\nwater_heightmap=..\\maps\\w.bmp\n",
       16, "spacing"},
      {"spacing 0", "[map]\nspacing=0\nquad_depth=2\nheightmap=..\\maps\\h.bmp\nwater_heightmap=..\\maps\\w.bmp\n",
       16, "spacing"},
      {"quad_depth absent", "[map]\nspacing=4\nheightmap=..\\maps\\h.bmp\nwater_heightmap=..\\maps\\w.bmp\n",
       16, "quad_depth"},
      {"water of another size", "[map]\nspacing=4\nquad_depth=2\nheightmap=..\\maps\\h.bmp\nwater_heightmap=..\\maps\\w.bmp\n",
       8, "water heightmap is not the size"},
      {"no heightmap", "[map]\nspacing=4\nquad_depth=2\nheightmap=..\\maps\\none.bmp\nwater_heightmap=..\\maps\\w.bmp\n",
       16, "none.bmp"},
      {"no water heightmap", "[map]\nspacing=4\nquad_depth=2\nheightmap=..\\maps\\h.bmp\n", 16, "water heightmap"},
      {"leaves of 16-bit overflow", "[map]\nspacing=4\nquad_depth=1\nheightmap=..\\maps\\h256.bmp\nwater_heightmap=..\\maps\\w256.bmp\n",
       16, "65536"},
      {"leaves of no cells", "[map]\nspacing=4\nquad_depth=9\nheightmap=..\\maps\\h.bmp\nwater_heightmap=..\\maps\\w.bmp\n",
       16, "no cells"},
      {"too deep a tree", "[map]\nspacing=4\nquad_depth=11\nheightmap=..\\maps\\h.bmp\nwater_heightmap=..\\maps\\w.bmp\n",
       16, "deeper than 10"},
      {"two rows only", "[map]\nspacing=4\nquad_depth=2\nheightmap=..\\maps\\thin.bmp\nwater_heightmap=..\\maps\\thin.bmp\n",
       16, "smaller than 3 x 3"},
      // 16 x 134217728 is 2^31: one unit past what positions can hold.
      {"too wide a map", "[map]\nspacing=134217728\nquad_depth=2\nheightmap=..\\maps\\h.bmp\nwater_heightmap=..\\maps\\w.bmp\n",
       16, "\"spacing\" 134217728 times the heightmap's 16 x 16 samples is too wide"},
  };
  WriteHeightImage("..\\maps\\h.bmp", 16, 16, Zero);
  WriteHeightImage("..\\maps\\h256.bmp", 256, 256, Zero);
  WriteHeightImage("..\\maps\\w256.bmp", 256, 256, Zero);
  WriteHeightImage("..\\maps\\thin.bmp", 8, 2, Zero);
  for (const Case& c : cases) {
    WriteHeightImage("..\\maps\\w.bmp", c.waterSize, c.waterSize, Zero);
    dir.Write("maps/bad.ini", c.ini);
    messages.clear();
    EXPECT_FALSE(Load("..\\maps\\bad.ini")) << c.what;
    EXPECT_FALSE(world.IsLoaded()) << c.what;
    EXPECT_EQ(world.GetTerrain().Stats().leaves, 0) << c.what;
    ASSERT_EQ(messages.size(), 1u) << c.what;
    EXPECT_NE(messages[0].find("..\\maps\\bad.ini"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(c.reason), std::string::npos) << c.what << ": " << messages[0];
    // Queries on an empty world stay safe.
    EXPECT_EQ(world.GroundHeight(1, 1, false, nullptr, nullptr, nullptr), 0);
  }
}

TEST_F(WorldTest, TheWidestMapThatFitsLoads) {
  MapSpec spec;
  spec.spacing = INT_MAX / 16;
  WriteMap("..\\maps\\test.ini", spec, 16, 16, [](int, int) -> uint8_t { return 8; }, Zero);
  ASSERT_TRUE(Load());
  // No object map: the avatar stands in the middle, on the ground.
  Vec3 at = world.LocalAvatar()->placement.position;
  EXPECT_FLOAT_EQ(at.x, float(spec.spacing * 16 / 2));
  EXPECT_FLOAT_EQ(at.y, 20);
  EXPECT_EQ(world.GroundHeight(float(spec.spacing) * 16, 0, false, nullptr, nullptr, nullptr), 0);
}

TEST_F(TerrainTest, LoadingAnotherMapReplacesTheFirst) {
  MapSpec spec;
  spec.quadDepth = 3;
  WriteMap("..\\maps\\test.ini", spec, 64, 64, Zero, Zero);
  ASSERT_TRUE(Load());
  spec.quadDepth = 2;
  WriteMap("..\\maps\\small.ini", spec, 16, 16, Zero, Zero);
  ASSERT_TRUE(Load("..\\maps\\small.ini"));
  EXPECT_EQ(terrain.Stats().leaves, 4);
  EXPECT_EQ(terrain.MapWidth(), 16);
  EXPECT_EQ(terrain.Stats().poolNodes, 21);
}

}  // namespace
