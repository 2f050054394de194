// The water surface's flow and the under-water query; the leaf water triangles
// are built with the leaf patches.
#include <utility>

#include "world/terrain.h"

void Terrain::SmoothFlow() {
  // In place, so later leaves see the already-smoothed flow of earlier ones.
  for (int z = 1; z < gridZ - 1; ++z) {
    for (int x = 1; x < gridX - 1; ++x) {
      TerrainNode* leaf = leafGrid[size_t(z) * gridX + x];
      if (!leaf) continue;
      for (auto [nx, nz] : {std::pair{x + 1, z}, {x - 1, z}, {x, z + 1}, {x, z - 1}}) {
        const TerrainNode* n = leafGrid[size_t(nz) * gridX + nx];
        if (n) leaf->flow += n->flow * (1.0f / 3.0f);
      }
    }
  }
}

void Terrain::AdvanceFlow(float dt) {
  for (TerrainNode* leaf : leafGrid)
    if (leaf) leaf->flowOffset += dt * leaf->flow;
}

bool Terrain::IsUnderWater(Vec3 point, Vec3* normal) const {
  return GroundHeight(point.x, point.z, true, nullptr, normal, nullptr) >= point.y;
}
