// The world's drawing on the Null back end: buffers, the culling walk, the
// lightmap target, the light selections and the letterbox.
#include <cmath>

#include "entities/avatar.h"
#include "entities/mesh_manager.h"
#include "input/clock.h"
#include "render/graphics_device.h"
#include "support/mesh_writer.h"
#include "support/test_device.h"
#include "world_fixture.h"

namespace {

// Serves as ground and as water: with both at 0 the water does not rise above the ground.
uint8_t Zero(int, int) { return 0; }

class DrawTest : public WorldTest {
 protected:
  DrawTest() : meshes(device) {
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_EQ(CreateTestDevice(device, 800, 600, RendererKind::Null, 5000), 0)
        << device.ErrorText();
    // Has to come before a map is loaded. It copies nothing when GAME_DIST_DIR is unset or holds
    // no shader.
    CopyShippedWaterShader(dir);
  }
  // Writes a square map of size x size samples and loads it with the device, so that the terrain
  // gets its buffers. A second call in the same test replaces the file and the loaded map.
  bool LoadOn(MapSpec spec, int size, uint8_t (*ground)(int, int), uint8_t (*water)(int, int)) {
    WriteMap("..\\maps\\test.ini", spec, size, size, ground, water);
    return world.Load(&device, "..\\maps\\test.ini", &meshes, nullptr, &timer, nullptr);
  }
  // The eye at (x, 10, z), facing along yaw.
  void Look(float x, float z, float yaw) {
    eye.position = {x, 10, z};
    eye.yaw = yaw;
    world.GetCamera().LookAt(eye);
    world.GetCamera().mode = Camera::kFirstPerson;
    // Lightmap and culling checks count on a level view, so the pitch is set on every call and not
    // left from an earlier one.
    world.GetCamera().pitch = 0;
  }

  GraphicsDevice device;
  // Built from device, so it must stay declared after it: members are constructed in this order
  // and destroyed in reverse.
  MeshManager meshes;
  FrameTimer timer;
  Placement eye;
};

TEST_F(DrawTest, LeafBuffersHoldThePatch) {
  MapSpec spec;
  // Depth 1 makes the whole map a single leaf of 32 x 32 cells, which needs 33 vertices a side.
  spec.quadDepth = 1;
  ASSERT_TRUE(LoadOn(spec, 32, [](int c, int) -> uint8_t { return uint8_t(c); }, Zero));
  const TerrainNode& leaf = *world.GetTerrain().Leaf(0, 0);
  ASSERT_TRUE(leaf.terrainVertices);
  ASSERT_EQ(leaf.terrainVertices->VertexCount(), 33 * 33);
  auto* v = static_cast<const TerrainVertex*>(leaf.terrainVertices->Lock());
  ASSERT_NE(v, nullptr);
  // The last two vertex columns both stand on sample column mapWidth - 2.
  EXPECT_EQ(v[31].position.x, 30 * 4);
  EXPECT_EQ(v[32].position.x, 30 * 4);
  EXPECT_EQ(v[30].position.x, 30 * 4);
  // Column 29 is short of the clamp and keeps its own place, 116 units along at 4 units a cell.
  EXPECT_EQ(v[29].position.x, 29 * 4);
  // Layer textures repeat twice across the leaf; the lightmap spans the map.
  EXPECT_FLOAT_EQ(v[29].u0, 29 / (32 * 0.5f));
  // The texture coordinate comes from the clamped column too: 30 / 16 = 1.875 and not 2, so the
  // texture is not stretched over the collapsed cells.
  EXPECT_FLOAT_EQ(v[32].u0, v[30].u0);
  EXPECT_FLOAT_EQ(v[29].u1, 29 / 32.0f);
  // The first row lies at v = 1, so the lightmap's v runs against the row order.
  EXPECT_FLOAT_EQ(v[0].v1, 1);
  EXPECT_NEAR(Length(v[5].normal), 1, 1e-5);
  leaf.terrainVertices->Unlock();
  // Which index list the triangles go to depends on their slope; the test accepts either, as long
  // as the leaf has something to draw.
  ASSERT_TRUE(leaf.flatIndices || leaf.steepIndices);
  EXPECT_EQ(leaf.waterVertices, nullptr);  // the water lies below the ground
}

TEST_F(DrawTest, NeighbouringLeavesMeetWithoutASeam) {
  MapSpec spec;
  spec.quadDepth = 3;
  ASSERT_TRUE(LoadOn(spec, 32, [](int c, int r) -> uint8_t { return uint8_t(c + 2 * r); }, Zero));
  const Terrain& terrain = world.GetTerrain();
  // Leaves of 8 cells have 9 vertices a side, so neighbours each hold their own copy of the shared
  // edge. These copies are what the loop compares.
  const int n = terrain.Stats().leafVertsX;  // 9
  // Each leaf's last column (row) of vertices against the first of the leaf
  // beyond it: the same place, the same texture coordinates.
  struct Case {
    int ax, az, bx, bz;
    bool alongX;
  } cases[] = {{0, 0, 1, 0, true}, {1, 2, 2, 2, true}, {0, 0, 0, 1, false}, {3, 1, 3, 2, false}};
  for (const Case& c : cases) {
    const TerrainNode* a = terrain.Leaf(c.ax, c.az);
    const TerrainNode* b = terrain.Leaf(c.bx, c.bz);
    ASSERT_TRUE(a && b && a->terrainVertices && b->terrainVertices);
    auto* va = static_cast<const TerrainVertex*>(a->terrainVertices->Lock());
    auto* vb = static_cast<const TerrainVertex*>(b->terrainVertices->Lock());
    for (int k = 0; k < n; ++k) {
      // Rows are stored one after another. With n = 9 and k = 2, a step along x compares vertex 26
      // of a with 18 of b; a step along z compares 74 with 2.
      const TerrainVertex& p = c.alongX ? va[k * n + n - 1] : va[(n - 1) * n + k];
      const TerrainVertex& q = c.alongX ? vb[k * n] : vb[k];
      EXPECT_EQ(p.position.x, q.position.x) << c.ax << c.az << " " << k;
      EXPECT_EQ(p.position.z, q.position.z);
      // Layer coordinates have to run on across the map. If they began again at 0 in each leaf,
      // the first column of b would not match the last one of a.
      EXPECT_FLOAT_EQ(p.u0, q.u0) << c.ax << c.az << " " << k;
      EXPECT_FLOAT_EQ(p.v0, q.v0) << c.ax << c.az << " " << k;
      EXPECT_FLOAT_EQ(p.u2, q.u2);
      EXPECT_FLOAT_EQ(p.v2, q.v2);
    }
    a->terrainVertices->Unlock();
    b->terrainVertices->Unlock();
  }
}

TEST_F(DrawTest, CullingWalkCountsTheNodesItReaches) {
  MapSpec spec;
  spec.quadDepth = 3;
  ASSERT_TRUE(LoadOn(spec, 64, [](int, int) -> uint8_t { return 8; }, Zero));
  // Far outside the map, looking away from it: only the root is tested.
  Look(-2000, 128, -1.5707964f);
  world.Draw(device);
  EXPECT_EQ(world.GetTerrain().Recursion(), 1);
  // Over the middle, looking across: the root and more.
  Look(128, 128, 0);
  world.Draw(device);
  EXPECT_GT(world.GetTerrain().Recursion(), 1);
  // Depth 3 gives one root, 4 children and 16 leaves, so 21 nodes is the most a walk can reach.
  EXPECT_LE(world.GetTerrain().Recursion(), 1 + 4 + 16);
  EXPECT_TRUE(world.GetTerrain().HasWaterShader());
}

TEST_F(DrawTest, TheLightmapIsARenderTargetOverTheWholeMap) {
  MapSpec spec;
  ASSERT_TRUE(LoadOn(spec, 16, Zero, Zero));
  // Loading on a device already bakes the lightmap; no call to RenderLightmap is needed first.
  EXPECT_TRUE(world.GetTerrain().LightmapRendered());
  TextureEntry* lightmap = device.Textures().Get(world.GetTerrain().LightmapTexture());
  ASSERT_NE(lightmap, nullptr);
  ASSERT_TRUE(lightmap->texture);
  EXPECT_TRUE(lightmap->texture->IsRenderTarget());
  EXPECT_EQ(lightmap->texture->Width(), 2048);
  // Everything comes back: the camera, the pass flag and the back buffer.
  EXPECT_FALSE(world.InLightmapPass());
  EXPECT_EQ(world.GetCamera().pitch, 0);
  // A null render target stands for the back buffer. Left on the lightmap, the next frame would be
  // drawn into the texture.
  EXPECT_EQ(device.Backend().GetRenderTarget(), nullptr);
}

TEST_F(DrawTest, LightSelections) {
  MapSpec spec;
  ASSERT_TRUE(LoadOn(spec, 16, Zero, Zero));
  Look(32, 0, 0);
  device.SetViewTransform(world.GetCamera().ViewMatrix(0), true);
  RenderBackend& b = device.Backend();
  {
    // The lamps live only in this inner block, so that they are destroyed before the entity
    // selection below is tried.
    Entity lamps[10];
    for (int i = 0; i < 10; ++i) {
      lamps[i].light.position = {32.0f + i, 10, 60};
      lamps[i].light.red = 1;
      lamps[i].light.radius = 5;
      world.AddLight(lamps[i]);
    }
    world.SetLightsForLightmap(device);
    // Ten lamps compete for slots 1 to 7. Slot 1 holds the lamp at x = 32 and slot 7 the one at
    // 38; those at 39 to 41 are in none of them.
    for (int slot = 1; slot < 8; ++slot) {
      ASSERT_TRUE(b.IsLightEnabled(slot)) << slot;
      EXPECT_EQ(b.GetLight(slot).position.x, 32.0f + slot - 1);
      // The lightmap selection gives each lamp an ambient part of a tenth of its colour, here 0.1
      // of red 1.
      EXPECT_FLOAT_EQ(b.GetLight(slot).ambient.r, 0.1f);
      EXPECT_EQ(b.GetLight(slot).attenuation0, 0.5f);
    }
  }
  // The lamps are gone and light nothing. A light of radius 0 lights an
  // entity only from inside its sphere.
  Entity point;
  point.light.position = {0, 0, 0};
  world.AddLight(point);
  // The last argument is the entity's radius. The light is 3 units from its centre, so a radius of
  // 2 falls short, while 3 just reaches it and counts as inside.
  world.SetLightsForEntity(device, 3, 0, 0, 2);
  // Slot 1 was on after the lightmap selection, so this also shows that a slot without a light
  // does not stay lit.
  EXPECT_FALSE(b.IsLightEnabled(1));
  world.SetLightsForEntity(device, 3, 0, 0, 3);
  EXPECT_TRUE(b.IsLightEnabled(1));
  EXPECT_FLOAT_EQ(b.GetLight(1).ambient.r, 0);
}

TEST_F(DrawTest, LetterboxAndCaptions) {
  MapSpec spec;
  ASSERT_TRUE(LoadOn(spec, 16, Zero, Zero));
  struct Captions : TextPrinter {
    std::vector<std::pair<int, std::string>> printed;
    void Print(std::string_view face, int size, float x, float y, bool centred, uint32_t colour,
               std::string_view text) override {
      // Title and text share face, size, left edge and colour, so these are checked on each call;
      // only the height and the words are kept for the test.
      EXPECT_EQ(face, "Arial");
      EXPECT_EQ(size, 16);
      EXPECT_EQ(x, 10);
      EXPECT_FALSE(centred);
      EXPECT_EQ(colour, 0xffffffffu);
      printed.emplace_back(static_cast<int>(y), std::string(text));
    }
  } captions;
  auto& printed = captions.printed;
  device.SetTextPrinter(&captions);
  world.DrawOverlay(device);
  EXPECT_TRUE(printed.empty());
  world.SetMovieMode(true);
  world.SetMovieTitle("Chapter");
  world.SetMovieText("It begins");
  world.DrawOverlay(device);
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0], (std::pair<int, std::string>{0, "Chapter"}));
  // On a screen 600 high each bar takes an eighth, 75 pixels. The bottom one starts at 525, so 542
  // lies inside it.
  EXPECT_EQ(printed[1], (std::pair<int, std::string>{542, "It begins"}));
  // Loading a map clears the letterbox.
  ASSERT_TRUE(LoadOn(spec, 16, Zero, Zero));
  EXPECT_FALSE(world.InMovieMode());
}

TEST_F(DrawTest, ParticlesDrawAsFadedSpritesOrMeshes) {
  MapSpec spec;
  ASSERT_TRUE(LoadOn(spec, 16, Zero, Zero));
  Look(32, 32, 0);
  // The particle systems are drawn directly and not through world.Draw, so the view has to be set
  // here.
  device.SetViewTransform(world.GetCamera().ViewMatrix(0), true);
  dir.Write("art/sprites.ini",
            "[graphics]\nparticles=8\nparticle_life=1000\nparticle_size=2\ncolor_red=200\n");
  ParticleSystem sprites;
  ASSERT_TRUE(sprites.Load(&device, "..\\art\\sprites.ini", &world));
  sprites.emitter = {32, 20, 50};
  sprites.Emit(3, false);
  // The last tenth of a life of 1000 begins at 100, and 50 is half of that. A faded sprite must
  // still be drawn and counted.
  sprites.particles[1].life = 50;  // in its last tenth: half faded
  // The polygon count is a running total, so only the difference across the draw is compared: two
  // triangles for each of three sprites.
  int before = device.PolygonCount();
  sprites.Draw(device, world.GetCamera());
  EXPECT_EQ(device.PolygonCount() - before, 3 * 2);

  mesh_fixture::WriteMesh("..\\art\\pebble.s3d",
                          mesh_fixture::OneSubMesh(mesh_fixture::Box({0, 0, 0}, {1, 1, 1})));
  dir.Write("art/pebbles.ini",
            "[graphics]\nparticles=8\nparticle_life=1000\nparticle_speed=5\n"
            "object=..\\art\\pebble.s3d\n");
  ParticleSystem pebbles;
  ASSERT_TRUE(pebbles.Load(&device, "..\\art\\pebbles.ini", &world));
  // Makes sure the mesh was found before counting. Each box has 12 triangles, so four particles
  // give 48, where sprites would give 8.
  ASSERT_GE(pebbles.mesh, 0);
  pebbles.emitter = {32, 20, 50};
  pebbles.Emit(4, false);
  before = device.PolygonCount();
  // Read before the draw, because fading the meshes changes the alpha of the device's current
  // material.
  float alpha = device.Backend().GetMaterial().diffuse.a;
  pebbles.Draw(device, world.GetCamera());
  EXPECT_EQ(device.PolygonCount() - before, 4 * 12);
  // The material the meshes faded with is given back.
  EXPECT_EQ(device.Backend().GetMaterial().diffuse.a, alpha);
}

}  // namespace

namespace {

TEST_F(DrawTest, AWorldWithoutAMapOrADeviceDrawsSafely) {
  Placement eye;
  world.GetCamera().LookAt(eye);
  world.Update(0.1f);
  world.Draw(device);  // nothing loaded
  MapSpec spec;
  WriteMap("..\\maps\\test.ini", spec, 16, 16, Zero, Zero);
  // Without a device the map still loads, but no vertex or index buffers can be made. Drawing it
  // later on a real device has to cope with that.
  ASSERT_TRUE(world.Load(nullptr, "..\\maps\\test.ini", &meshes, nullptr, &timer, nullptr));
  world.Update(0.1f);
  world.Draw(device);  // a quadtree without buffers
  // Not even the root is visited, unlike a map with buffers that is out of view, which counts 1.
  EXPECT_EQ(world.GetTerrain().Recursion(), 0);
}

}  // namespace
