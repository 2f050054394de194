// Height fields changed in place after loading, as the level editor changes
// them, and heights written back into images.
#include <cstring>

#include "files/image.h"
#include "render/graphics_device.h"
#include "render/vertex_buffer.h"
#include "support/test_device.h"
#include "world/terrain.h"
#include "world_fixture.h"

namespace {

// Blue bytes 20 to 69, which load as heights 50 to 172, since a height is blue * 20 / 8 in whole
// numbers.
uint8_t Hills(int col, int row) { return uint8_t((col * 7 + row * 3) % 50 + 20); }
uint8_t Lake(int col, int row) { return col > 10 && col < 30 && row > 5 ? 45 : 0; }
// The ridge on columns 16 to 21 loads as 300, far above the hills beside it, so its flanks are
// steep.
uint8_t Ridge(int col, int row) { return uint8_t(col > 15 && col < 22 ? 120 : Hills(col, row)); }
uint8_t HighLake(int col, int row) { return col > 6 && row < 20 ? 80 : Lake(col, row); }

class TerrainEditTest : public ::testing::Test {
 protected:
  static void WriteLevel(const char* path, const char* ground, const char* water,
                         uint8_t (*g)(int, int), uint8_t (*w)(int, int)) {
    MapSpec spec;
    // A depth of 3 gives 4 x 4 leaves, so the 40 x 36 samples divide into leaves of 10 x 9 cells.
    spec.quadDepth = 3;
    spec.heightmap = ground;
    spec.waterHeightmap = water;
    WriteMap(path, spec, 40, 36, g, w);
  }
  static bool LoadInto(Terrain& t, const char* path) {
    std::string error;
    // Without a device the terrain is built in memory alone, which is enough for the tests that
    // compare samples and leaves.
    bool ok = t.Load(nullptr, path, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  // Every leaf as the quadtree holds it.
  static void ExpectSameLeaves(const Terrain& a, const Terrain& b) {
    const TerrainStats stats = a.Stats();
    for (int z = 0; z < stats.gridZ; ++z)
      for (int x = 0; x < stats.gridX; ++x) {
        const TerrainNode* la = a.Leaf(x, z);
        const TerrainNode* lb = b.Leaf(x, z);
        ASSERT_TRUE(la && lb);
        // The boxes are compared byte for byte: a rebuilt leaf must hold the very floats a load
        // would give.
        EXPECT_EQ(std::memcmp(la->box, lb->box, sizeof la->box), 0) << x << "," << z;
        EXPECT_EQ(la->flatTriangles, lb->flatTriangles) << x << "," << z;
        EXPECT_EQ(la->steepTriangles, lb->steepTriangles) << x << "," << z;
        EXPECT_EQ(la->blendTriangles, lb->blendTriangles) << x << "," << z;
        EXPECT_EQ(la->waterTriangles, lb->waterTriangles) << x << "," << z;
        EXPECT_EQ(la->flow.x, lb->flow.x) << x << "," << z;
        EXPECT_EQ(la->flow.z, lb->flow.z) << x << "," << z;
      }
  }

  TempGameDir dir;
};

TEST_F(TerrainEditTest, WrittenSamplesRebuildTheLeavesAsALoadBuildsThem) {
  WriteLevel("..\\maps\\a.ini", "..\\maps\\a.bmp", "..\\maps\\aw.bmp", Hills, Lake);
  WriteLevel("..\\maps\\b.ini", "..\\maps\\b.bmp", "..\\maps\\bw.bmp", Ridge, HighLake);
  Terrain edited, reference;
  ASSERT_TRUE(LoadInto(edited, "..\\maps\\a.ini"));
  ASSERT_TRUE(LoadInto(reference, "..\\maps\\b.ini"));
  // Copy b's samples into a, the ground in one rectangle and the water in
  // bands, so leaves on every side of each edge are rebuilt.
  const int w = edited.MapWidth(), h = edited.MapHeight();
  for (TerrainLayer layer : {TerrainLayer::Ground, TerrainLayer::Water}) {
    const std::vector<float>& want = reference.Samples(layer);
    // The ground goes in as a single band of all 36 rows. The water goes in bands of 7, five full
    // ones and a last one of a single row, whose edges do not line up with the leaves' 9 rows.
    const int band = layer == TerrainLayer::Ground ? h : 7;
    for (int row0 = 0; row0 < h; row0 += band) {
      const int rows = std::min(band, h - row0);
      // Samples are stored row by row, so a band of full width is one unbroken slice.
      std::vector<float> values(want.begin() + row0 * w, want.begin() + (row0 + rows) * w);
      ASSERT_TRUE(edited.SetSamples(layer, 0, row0, w, rows, values));
    }
  }
  EXPECT_EQ(edited.Samples(TerrainLayer::Ground), reference.Samples(TerrainLayer::Ground));
  EXPECT_EQ(edited.Samples(TerrainLayer::Water), reference.Samples(TerrainLayer::Water));
  ExpectSameLeaves(edited, reference);
  // Guards against an empty comparison: the map must really contain blended triangles.
  EXPECT_GT(edited.Stats().blendTriangles, 0);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      ASSERT_EQ(edited.CliffCover(col, row), reference.CliffCover(col, row)) << col << "," << row;
  // At a spacing of 4 this point lies in cell (17, 12), on the ridge that the edit brought in.
  EXPECT_EQ(edited.GroundHeight(70, 50, false, nullptr, nullptr, nullptr),
            reference.GroundHeight(70, 50, false, nullptr, nullptr, nullptr));
}

TEST_F(TerrainEditTest, ASmallChangeRebuildsTheLeavesAroundIt) {
  WriteLevel("..\\maps\\a.ini", "..\\maps\\a.bmp", "..\\maps\\aw.bmp", Hills, Lake);
  Terrain t;
  ASSERT_TRUE(LoadInto(t, "..\\maps\\a.ini"));
  // Leaves are 10 cells wide and 9 deep: sample (10, 9) is the corner of four.
  const std::vector<float> tall(1, 400);
  ASSERT_TRUE(t.SetSamples(TerrainLayer::Ground, 10, 9, 1, 1, tall));
  // A sample on a shared corner belongs to all four leaves, so each must raise its top, box[4].
  // Leaf (2, 2) does not touch the sample and keeps a top of 172 at most.
  for (auto [x, z] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
    EXPECT_EQ(t.Leaf(x, z)->box[4], 400) << x << "," << z;
  EXPECT_LT(t.Leaf(2, 2)->box[4], 400);
  EXPECT_EQ(t.HeightAt(40, 36), 400);
  // GroundHeight gets its result by meeting a plane with a line, so it is allowed some rounding,
  // unlike HeightAt above.
  EXPECT_NEAR(t.GroundHeight(40, 36, false, nullptr, nullptr, nullptr), 400, 0.01f);
}

TEST_F(TerrainEditTest, RectanglesOutsideTheMapChangeNothing) {
  WriteLevel("..\\maps\\a.ini", "..\\maps\\a.bmp", "..\\maps\\aw.bmp", Hills, Lake);
  Terrain t;
  // The first four cases cross one edge each, for example column 39 plus 2 columns on a map 40
  // wide. Then come a rectangle without columns, one value too few and one too many for 2 x 2, a
  // start at which col0 + cols would overflow an int, and one row more than the map has.
  struct Case {
    int col0, row0, cols, rows;
    size_t values;
  } cases[] = {
      {-1, 0, 2, 2, 4}, {0, -1, 2, 2, 4},  {39, 0, 2, 1, 2}, {0, 35, 1, 2, 2},
      {0, 0, 0, 1, 0},  {0, 0, 2, 2, 3},   {0, 0, 2, 2, 5},  {INT_MAX, 0, 2, 1, 2},
      {0, 0, 40, 37, 40 * 37},
  };
  std::vector<float> before;
  // The first pass runs on a terrain with nothing loaded, which must refuse the same rectangles.
  for (bool loaded : {false, true}) {
    if (loaded) {
      ASSERT_TRUE(LoadInto(t, "..\\maps\\a.ini"));
      before = t.Samples(TerrainLayer::Ground);
    }
    for (const Case& c : cases) {
      // No image byte loads as 99, since blue 39 gives 97 and 40 gives 100, so even a partial
      // write would show in the final comparison.
      std::vector<float> values(c.values, 99);
      EXPECT_FALSE(t.SetSamples(TerrainLayer::Ground, c.col0, c.row0, c.cols, c.rows, values))
          << c.col0 << " " << c.row0 << " " << c.cols << " " << c.rows;
    }
  }
  EXPECT_EQ(t.Samples(TerrainLayer::Ground), before);
}

TEST_F(TerrainEditTest, TheLeafBuffersHoldTheNewHeights) {
  GraphicsDevice device;
  ASSERT_EQ(CreateTestDevice(device, 64, 64), 0);
  WriteLevel("..\\maps\\a.ini", "..\\maps\\a.bmp", "..\\maps\\aw.bmp", Hills,
             [](int, int) -> uint8_t { return 0; });
  Terrain t;
  std::string error;
  ASSERT_TRUE(t.Load(&device, "..\\maps\\a.ini", error)) << error;
  // The reference is kept across both edits, so SetSamples must rebuild the leaf in place.
  const TerrainNode& leaf = *t.Leaf(1, 1);
  EXPECT_EQ(leaf.waterVertices, nullptr);
  // Sample (12, 11) is vertex (2, 2) of leaf (1, 1); water over the leaf's
  // first cells rises above the ground.
  ASSERT_TRUE(t.SetSamples(TerrainLayer::Ground, 12, 11, 1, 1, std::vector<float>{300}));
  // Nine samples cover the leaf's first 2 x 2 cells, at a height above the new peak of 300.
  ASSERT_TRUE(t.SetSamples(TerrainLayer::Water, 10, 9, 3, 3, std::vector<float>(9, 500)));
  ASSERT_TRUE(leaf.terrainVertices);
  auto* v = static_cast<const TerrainVertex*>(leaf.terrainVertices->Lock());
  ASSERT_NE(v, nullptr);
  const int vx = t.Stats().leafVertsX;
  // Vertices are stored row by row. A leaf 10 cells wide has 11 vertices in a row, so vertex (2,
  // 2) has index 24.
  EXPECT_EQ(v[2 * vx + 2].position.y, 300);
  // Its neighbours lean away from the peak.
  EXPECT_GT(v[2 * vx + 3].normal.x, 0.1f);
  EXPECT_LT(v[2 * vx + 1].normal.x, -0.1f);
  leaf.terrainVertices->Unlock();
  // The leaf was dry at loading and had no water buffer, so the edit has to create one. It holds
  // three vertices for each triangle, none shared.
  ASSERT_NE(leaf.waterVertices, nullptr);
  EXPECT_EQ(leaf.waterVertices->VertexCount(), leaf.waterTriangles * 3);
  EXPECT_GT(leaf.waterTriangles, 0);
  // The leaf's top takes in the water as well as the ground: 500, not 300.
  EXPECT_EQ(leaf.box[4], 500);
}

TEST(ImageFromHeights, EveryImageHeightComesBackAndOthersGoToTheNearest) {
  std::vector<float> exact;
  // The division drops the fraction, so blue 3 gives 7 and 255 gives 637. The 256 heights fill a
  // 16 x 16 image.
  for (int blue = 0; blue < 256; ++blue) exact.push_back(float(blue * 20 / 8));
  EXPECT_EQ(HeightsFromImage(ImageFromHeights(exact, 16, 16)), exact);
  // Rows are reversed in the image, and the grey is in all three colours.
  const std::vector<float> corners = {0, 5, 10, 637};
  Image image = ImageFromHeights(corners, 2, 2);
  EXPECT_EQ(image.pixels[0], 4);  // top-left is row 1, col 0: 10 = blue 4
  EXPECT_EQ(image.pixels[1], 4);
  EXPECT_EQ(image.pixels[2], 4);
  // A pixel is three bytes, so this is the next one, row 1, col 1, where 637 becomes blue 255.
  EXPECT_EQ(image.pixels[3], 255);
  struct Case {
    // Heights outside the range go to its ends, -30 to 0 and 900 to 637. Between two image heights
    // the nearer wins: 3.4 goes to 2 and 3.6 to 5. A tie goes to the lower, so 1 becomes 0 and 636
    // becomes 635.
    float height, loaded;
  } cases[] = {{-30, 0}, {1, 0}, {1.5f, 2}, {3.4f, 2}, {3.6f, 5}, {636, 635}, {900, 637},
               {6.1f, 7}};
  for (const Case& c : cases) {
    const std::vector<float> one(9, c.height);
    EXPECT_EQ(HeightsFromImage(ImageFromHeights(one, 3, 3))[4], c.loaded) << c.height;
  }
}

}  // namespace
