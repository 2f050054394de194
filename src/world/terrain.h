// The terrain's quadtree: inner nodes hold a box and four children; leaves hold
// one patch of the height field in graphics buffers, split into the grass
// (flat) and cliff (steep) layers, and the water surface above it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "math/math3d.h"

class IndexBuffer;
class VertexBuffer;

// 48 bytes: position, normal, layer texture pair, lightmap pair, an unused pair.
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

struct TerrainNode {
  TerrainNode();
  ~TerrainNode();
  TerrainNode(TerrainNode&&) noexcept;
  TerrainNode& operator=(TerrainNode&&) noexcept;

  bool IsLeaf() const { return children[0] == nullptr; }

  float box[6] = {};
  TerrainNode* children[4] = {};
  std::unique_ptr<VertexBuffer> terrainVertices;
  std::unique_ptr<IndexBuffer> flatIndices, steepIndices;
  std::unique_ptr<VertexBuffer> waterVertices;
  Vec3 flow;
  Vec3 flowOffset;
  // Triangles of each list, kept for drawing and for level makers' statistics.
  int flatTriangles = 0, steepTriangles = 0, waterTriangles = 0;
};

// Heights from a grey image: (blue x 20) / 8 in integers, image rows reversed
// so that the image's top edge is the largest z.
std::vector<float> HeightsFromImage(const struct Image& image);
