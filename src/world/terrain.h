// The ground of one map: the height field and the water heights over it, the
// quadtree of leaf patches in graphics buffers (grass on flat ground, cliff on
// steep ground, the water surface above), the water's flow, and the lightmap
// texture baked over the whole map.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "math/math3d.h"

class GpuTexture;
class GpuVertexShader;
class GraphicsDevice;
class IndexBuffer;
class VertexBuffer;
struct Image;

// 48 bytes: position, normal, layer texture pair, lightmap pair, and the pair
// of the layers' blend map (the centre of the sample's texel).
struct TerrainVertex {
  Vec3 position;
  Vec3 normal;
  float u0, v0;
  float u1, v1;
  float u2 = 0, v2 = 0;
};
static_assert(sizeof(TerrainVertex) == 48);

// 40 bytes: position, normal (0, 1, 0), texture pair per cell, map-wide pair.
struct WaterVertex {
  Vec3 position;
  Vec3 normal;
  float u0, v0;
  float u1, v1;
};
static_assert(sizeof(WaterVertex) == 40);

// A quadtree node: inner nodes hold a box and four children; leaves hold one
// patch of the height field.
struct TerrainNode {
  TerrainNode();
  ~TerrainNode();
  TerrainNode(TerrainNode&&) noexcept;
  TerrainNode& operator=(TerrainNode&&) noexcept;

  bool IsLeaf() const { return children[0] == nullptr; }

  float box[6] = {};
  TerrainNode* children[4] = {};
  std::unique_ptr<VertexBuffer> terrainVertices;
  // Grass alone, cliff alone, and the cells where the two blend.
  std::unique_ptr<IndexBuffer> flatIndices, steepIndices, blendIndices;
  std::unique_ptr<VertexBuffer> waterVertices;
  Vec3 flow;
  Vec3 ownFlow;  // the leaf's own water slope, before its neighbours' is blended in
  Vec3 flowOffset;
  // Triangles of each list, kept for drawing and for level makers' statistics.
  int flatTriangles = 0, steepTriangles = 0, blendTriangles = 0, waterTriangles = 0;
};

// The quadtree's shape and what its leaves hold, for level makers and tests.
struct TerrainStats {
  int gridX = 0, gridZ = 0;  // leaves along x and z
  int leafVertsX = 0, leafVertsZ = 0;
  int poolNodes = 0, usedNodes = 0;  // the node pool and the nodes handed out
  int leaves = 0;
  int flatTriangles = 0, steepTriangles = 0, blendTriangles = 0, waterTriangles = 0;
};

// What one walk of the quadtree draws.
struct TerrainPass {
  bool water = false;     // the water surfaces instead of the ground
  bool lightmap = false;  // baking: the lit vertex colour is all that is drawn
  Vec3 ambient;           // the weather's ambient colour, restored after every leaf
  // Lightmap pass: switches on the point lights that the lightmap bakes.
  std::function<void()> bakeLights;
};

// Heights from a grey image: (blue x 20) / 8 in integers, image rows reversed
// so that the image's top edge is the largest z.
std::vector<float> HeightsFromImage(const Image& image);
// The grey image whose heights are the nearest that HeightsFromImage can give
// (0 to 637.5 in steps of 2.5, rounded down to whole units): the inverse for
// writing a height field.
Image ImageFromHeights(std::span<const float> heights, int width, int height);

// The two height fields of a map.
enum class TerrainLayer { Ground, Water };

class Terrain {
 public:
  static constexpr int kMaxLeafVertices = 65536;  // 16-bit indices
  static constexpr int kMaxQuadDepth = 10;

  Terrain();
  ~Terrain();
  Terrain(const Terrain&) = delete;
  Terrain& operator=(const Terrain&) = delete;

  // Builds the ground from a map file's [map] keys and the images they name,
  // replacing the one before. device may be null for tools that only need the
  // heights (no buffers, textures or shader are made then). False, with the
  // reason in error, when the map cannot be used; the terrain is then empty.
  bool Load(GraphicsDevice* device, std::string_view mapPath, std::string& error);
  void Release();
  bool IsLoaded() const { return root != nullptr; }
  // The three layers' textures and alpha maps from the [map] keys "grass",
  // "grass_a", "cliff", "cliff_a", "water" and "water_a", as str gives their
  // values ("nostring" for an absent key); Load reads them from the map file.
  void LoadTextures(const std::function<std::string(std::string_view key)>& str);
  // The texture cache slots of the layers (-1 for none).
  int GrassTexture() const { return grassTexture; }
  int CliffTexture() const { return cliffTexture; }
  int WaterTexture() const { return waterTexture; }

  // The surface at (x, z) (the water's with useWater); 0 outside the map, and
  // then the outputs are left alone. Each output may be null.
  float GroundHeight(float x, float z, bool useWater, float* up, Vec3* normal,
                     Plane* plane) const;
  // The ground's height and its slope's normal, as GroundHeight gives them
  // within rounding but read straight from the samples: the rain asks for
  // every drop every frame. Off the map the height is 0 and the normal up.
  inline float HeightAt(float x, float z) const;
  Vec3 NormalAt(float x, float z) const;
  bool IsUnderWater(Vec3 point, Vec3* normal) const;
  // The far corner that walkers stay within; (-1, -1, -1) without a height field.
  Vec3 WalkLimit() const;
  // Sample (col, row) of the height field; both inside the map.
  float Height(int col, int row) const { return heights[size_t(row) * mapWidth + col]; }
  // How much of the cliff layer covers sample (col, row), 0 (grass) to 255
  // (cliff): steep ground and ground under water are cliff, and the two
  // layers fade into each other over a band along the edge.
  uint8_t CliffCover(int col, int row) const { return cliffCover[size_t(row) * mapWidth + col]; }
  int MapWidth() const { return mapWidth; }
  int MapHeight() const { return mapHeight; }
  int Spacing() const { return spacing; }
  int QuadDepth() const { return quadDepth; }
  TerrainStats Stats() const;
  // A layer's samples, row by row from row 0 (the smallest z), as Height reads them.
  const std::vector<float>& Samples(TerrainLayer layer) const {
    return layer == TerrainLayer::Water ? waterHeights : heights;
  }
  // Writes a rectangle of a layer's samples, cols x rows from (col0, row0) and
  // given row by row, and rebuilds at once what shows them: the leaves'
  // positions, normals, flat, steep and blend lists, boxes, water surfaces and
  // buffers, the cliff cover and its blend map, and the water's flow. False,
  // changing nothing, when the rectangle is not inside the map or values is
  // not its size.
  bool SetSamples(TerrainLayer layer, int col0, int row0, int cols, int rows,
                  std::span<const float> values);
  // The leaf at grid column x and row z; null outside the grid.
  const TerrainNode* Leaf(int x, int z) const;

  // One frame: the water textures slide, and the culling walk draws one pass.
  // The ground pass counts the nodes it reaches and the leaves it draws.
  void AdvanceFlow(float dt);
  void Draw(const TerrainPass& pass);
  int Recursion() const { return recursionCount; }
  int LeavesDrawn() const { return leavesDrawn; }

  // The lightmap. StartLightmap makes the render target in the device's
  // texture cache (null when it cannot) and marks the lightmap rendered until
  // InvalidateLightmap; whoever renders the scene into it looks down from
  // LightmapEye through an orthographic view LightmapSide wide and high.
  bool LightmapRendered() const { return lightmapRendered; }
  void InvalidateLightmap() { lightmapRendered = false; }
  GpuTexture* StartLightmap(GraphicsDevice& target);
  Vec3 LightmapEye() const;
  float LightmapSide() const { return float(spacing * mapWidth); }
  int LightmapTexture() const { return lightmapTexture; }
  bool HasWaterShader() const { return waterShader != nullptr; }

 private:
  bool Refuse(std::string reason, std::string& error);
  // The cell (c, r) under (x, z) and the position in samples; false off the map.
  inline bool CellAt(float x, float z, int& c, int& r, float& fx, float& fz) const;
  // The rises along x and z across the triangle of cell (c, r) at (u, v) in
  // it, and the height of the corner they start from; true for the triangle
  // at (c, r), false for the one at (c + 1, r + 1).
  inline bool Slopes(int c, int r, float u, float v, float& slopeX, float& slopeZ,
                     float& corner) const;
  void CreateWaterShader();
  // A texture of the device's cache with its alpha map ("" for none); -1 when
  // it fails or there is no device.
  int LoadTexture(const std::string& file, const std::string& alpha) const;
  void BuildNode(TerrainNode* parent, TerrainNode* node, bool lowX, bool lowZ, int level);
  void BuildLeaf(TerrainNode& node);
  void CreateLeafBuffers(TerrainNode& node, const std::vector<TerrainVertex>& vertices,
                         const std::vector<uint16_t>& flat, const std::vector<uint16_t>& steep,
                         const std::vector<uint16_t>& blend,
                         const std::vector<WaterVertex>& water);
  void SmoothFlow();
  void DrawNode(TerrainNode& node, bool parentInside, const TerrainPass& pass);
  void DrawLeaf(TerrainNode& node, const TerrainPass& pass);
  void DrawLayer(TerrainNode& node, int texture, IndexBuffer* indices, int triangles,
                 bool opaque, const TerrainPass& pass);
  void DrawBlend(TerrainNode& node, const TerrainPass& pass);
  // The cover of the samples from (col0, row0) to (col1, row1), both included.
  void ComputeCliffCover(int col0, int row0, int col1, int row1);
  // The leaves that show a sample from (col0, row0) to (col1, row1), and the flow.
  void RebuildLeaves(int col0, int row0, int col1, int row1);
  // The blend map from cliffCover, into the device's texture cache.
  void CreateBlendTexture();
  void DrawWater(TerrainNode& node, const TerrainPass& pass);
  float Water(int col, int row) const { return waterHeights[size_t(row) * mapWidth + col]; }

  // The device of the buffers, textures and shader; null in tools.
  GraphicsDevice* device = nullptr;

  // Height field.
  int mapWidth = 128, mapHeight = 128;
  int spacing = 0;
  std::vector<float> heights, waterHeights;
  std::vector<uint8_t> cliffCover;

  // Looks.
  int grassTexture = -1, cliffTexture = -1, waterTexture = -1;
  // The blend map, and the texture it was last written into (a device made
  // again gives it back blank).
  int blendTexture = -1;
  const GpuTexture* blendWritten = nullptr;
  std::unique_ptr<GpuVertexShader> waterShader;  // none when it did not assemble
  int blendSrc = 5, blendDst = 6;
  bool solid = true;
  // A layer without an alpha map covers what is behind it.
  bool grassOpaque = false, cliffOpaque = false;
  Vec3 eye;  // where the walk sees from

  // Quadtree.
  int quadDepth = 1;
  int leafVertsX = 0, leafVertsZ = 0;
  std::vector<TerrainNode> nodePool;
  int nextNode = 0;
  std::unique_ptr<TerrainNode> root;
  std::vector<TerrainNode*> leafGrid;
  int gridX = 0, gridZ = 0;
  int recursionCount = 0, leavesDrawn = 0;

  int lightmapTexture = -1;
  bool lightmapRendered = false;
};

bool Terrain::CellAt(float x, float z, int& c, int& r, float& fx, float& fz) const {
  if (heights.empty() || spacing <= 0) return false;
  const float s = float(spacing);
  // Written so that a position that is not a number is off the map too.
  if (!(x >= 0 && z >= 0 && x < s * mapWidth && z < s * mapHeight)) return false;
  fx = x / s;
  fz = z / s;
  c = std::min(int(fx), mapWidth - 2);
  r = std::min(int(fz), mapHeight - 2);
  return true;
}

float Terrain::HeightAt(float x, float z) const {
  int c, r;
  float fx, fz, slopeX, slopeZ, corner;
  if (!CellAt(x, z, c, r, fx, fz)) return 0;
  const float u = fx - c, v = fz - r;
  const bool near = Slopes(c, r, u, v, slopeX, slopeZ, corner);
  return near ? corner + u * slopeX + v * slopeZ : corner - (1 - u) * slopeX - (1 - v) * slopeZ;
}

bool Terrain::Slopes(int c, int r, float u, float v, float& slopeX, float& slopeZ,
                     float& corner) const {
  // The same two triangles of the cell, as the plane through each corner's
  // neighbours along x and z; both are worked out and one is chosen, which
  // is quicker than guessing which one a drop falls on.
  const float h00 = Height(c, r), h10 = Height(c + 1, r);
  const float h01 = Height(c, r + 1), h11 = Height(c + 1, r + 1);
  const bool near = u + v < 1;
  slopeX = near ? h10 - h00 : h11 - h01;
  slopeZ = near ? h01 - h00 : h11 - h10;
  corner = near ? h00 : h11;
  return near;
}
