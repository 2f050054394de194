// The height field, the map keys that shape the ground, the quadtree build and
// the ground queries.
#include "world/terrain.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "files/image.h"
#include "files/ini_file.h"
#include "files/paths.h"

// Turns the first byte of each four-byte pixel into a height, in whole numbers: 101 gives 2020 / 8
// = 252, and 255 gives the highest, 637. Rows are flipped, so the image's bottom row becomes row 0
// of the field.
std::vector<float> HeightsFromImage(const Image& image) {
  std::vector<float> h(size_t(image.width) * image.height);
  for (int i = 0; i < image.height; ++i) {
    const uint8_t* src = image.pixels.data() + size_t(i) * image.width * 4;
    float* dst = h.data() + size_t(image.height - 1 - i) * image.width;
    for (int col = 0; col < image.width; ++col) dst[col] = float((src[col * 4] * 20) / 8);
  }
  return h;
}

Image ImageFromHeights(std::span<const float> heights, int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  // The loop overwrites three bytes of each pixel; the fourth keeps this 255.
  image.pixels.assign(size_t(width) * height * 4, 255);
  for (int row = 0; row < height; ++row) {
    uint8_t* dst = image.pixels.data() + size_t(height - 1 - row) * width * 4;
    for (int col = 0; col < width; ++col) {
      // Reading gives (blue * 20) / 8; the blue whose height is nearest.
      float h = heights[size_t(row) * width + col];
      // Rounding alone can miss, because reading drops the half of odd values. A height of 251.2
      // rounds to 100, which reads back as 250, while 101 reads back as 252 and is nearer, so the
      // step below takes 101. Heights outside the range are clamped to 0 or 255.
      int blue = std::clamp(int(std::lround(h * 8 / 20)), 0, 255);
      if (blue < 255 && std::fabs(float((blue + 1) * 20 / 8) - h) < std::fabs(float(blue * 20 / 8) - h))
        ++blue;
      dst[col * 4] = dst[col * 4 + 1] = dst[col * 4 + 2] = uint8_t(blue);
    }
  }
  return image;
}

// Stores the reason and empties the terrain, so a failed load leaves no half-built tree. It
// returns false so that callers can return its result directly.
bool Terrain::Refuse(std::string reason, std::string& error) {
  error = std::move(reason);
  Release();
  return false;
}

// The leaf grid and the nodes' child pointers refer into the pool and the root, so they are all
// dropped together. The map's size, spacing and textures stay as they were; queries must go by the
// heights or the root to know whether a map is loaded.
void Terrain::Release() {
  nodePool.clear();
  root.reset();
  leafGrid.clear();
  gridX = gridZ = 0;
  leafVertsX = leafVertsZ = 0;
  nextNode = 0;
  heights.clear();
  waterHeights.clear();
  cliffCover.clear();
}

// Empties the old map, checks the keys and both images, and only then builds. The order of the
// last steps matters: the leaf size comes from the depth, the pool must be at full size before
// nodes are taken from it, and the cliff cover must exist before leaves sort their triangles by
// it. Without a device the tree and the ground queries still work, but no water shader, blend
// texture or leaf buffers are made.
bool Terrain::Load(GraphicsDevice* dev, std::string_view path, std::string& error) {
  device = dev;
  Release();
  lightmapRendered = false;  // every map bakes its own
  if (device) CreateWaterShader();
  if (!paths::FileExists(path)) return Refuse("the map file does not exist", error);
  auto str = [&](std::string_view key) { return IniFile::ReadString(path, "map", key); };
  // The root is null here, so this sets the textures and the opaque flags without rebuilding
  // leaves from a map that is gone.
  LoadTextures(str);

  mapWidth = mapHeight = 128;
  spacing = IniFile::ReadInt(path, "map", "spacing", 0);
  quadDepth = IniFile::ReadInt(path, "map", "quad_depth", 0);
  solid = IniFile::ReadInt(path, "map", "notsolid", 0) == 0;
  int blend = IniFile::ReadInt(path, "map", "blend", 0);
  if (blend != 0 && blend != 2)
    blendSrc = blendDst = 2;
  else
    blendSrc = 5, blendDst = 6;
  if (spacing <= 0) return Refuse("\"spacing\" is 0 or absent", error);
  if (quadDepth <= 0) return Refuse("\"quad_depth\" is 0 or absent", error);

  std::string heightFile = str("heightmap");
  Image image;
  std::string why = "no \"heightmap\" key";
  if (!IniFile::Found(heightFile) || image.Read(heightFile, &why) != 0)
    return Refuse("cannot read the heightmap \"" + heightFile + "\": " + why, error);
  // The ground normals look one sample to each side of every inner sample.
  if (image.width < 3 || image.height < 3)
    return Refuse("the heightmap is smaller than 3 x 3", error);
  // Positions, boxes and the lightmap's view are spacing x samples in ints.
  if (int64_t(spacing) * std::max(image.width, image.height) > INT_MAX)
    return Refuse("\"spacing\" " + std::to_string(spacing) + " times the heightmap's " +
                      std::to_string(image.width) + " x " + std::to_string(image.height) +
                      " samples is too wide a map",
                  error);
  mapWidth = image.width;
  mapHeight = image.height;
  heights = HeightsFromImage(image);
  std::string waterFile = str("water_heightmap");
  Image waterImage;
  why = "no \"water_heightmap\" key";
  if (!IniFile::Found(waterFile) || waterImage.Read(waterFile, &why) != 0)
    return Refuse("cannot read the water heightmap \"" + waterFile + "\": " + why, error);
  if (waterImage.width != mapWidth || waterImage.height != mapHeight)
    return Refuse("the water heightmap is not the size of the heightmap", error);
  waterHeights = HeightsFromImage(waterImage);

  // Deeper trees than this need millions of nodes: a typo, not a level.
  if (quadDepth > kMaxQuadDepth)
    return Refuse("\"quad_depth\" " + std::to_string(quadDepth) + " is deeper than " +
                      std::to_string(kMaxQuadDepth),
                  error);
  // The root counts as level 1, so depth 4 halves three times: 128 samples give leaves of 16
  // cells, 17 vertices a side, in an 8 x 8 grid.
  int cellsX = mapWidth, cellsZ = mapHeight;
  for (int i = 1; i < quadDepth && cellsX > 0 && cellsZ > 0; ++i) cellsX /= 2, cellsZ /= 2;
  if (cellsX < 1 || cellsZ < 1)
    return Refuse("\"quad_depth\" " + std::to_string(quadDepth) +
                      " cuts the heightmap into leaves of no cells",
                  error);
  // Leaf indices are 16 bits wide: 256 x 256 vertices just fit, while 256 x 256 cells would need
  // 257 x 257 = 66049.
  if (size_t(cellsX + 1) * size_t(cellsZ + 1) > size_t(kMaxLeafVertices))
    return Refuse("leaves of " + std::to_string((cellsX + 1) * (cellsZ + 1)) +
                      " vertices are more than 65536; raise \"quad_depth\"",
                  error);

  leafVertsX = cellsX + 1;
  leafVertsZ = cellsZ + 1;
  gridX = mapWidth / cellsX;
  gridZ = mapHeight / cellsZ;
  leafGrid.assign(size_t(gridX) * gridZ, nullptr);
  // A full quadtree of quadDepth levels below the root fits in this pool.
  size_t poolSize = ((size_t(1) << (2 * (quadDepth + 1))) - 1) / 3;
  // Sized once, since nodes and the leaf grid hold pointers into it and a later growth would leave
  // them dangling. Depth 4 gives (4^5 - 1) / 3 = 341 slots, of which 4 + 16 + 64 = 84 are used;
  // the root lives outside the pool.
  nodePool.resize(poolSize);
  ComputeCliffCover(0, 0, mapWidth - 1, mapHeight - 1);
  if (device) CreateBlendTexture();
  root = std::make_unique<TerrainNode>();
  BuildNode(nullptr, root.get(), false, false, 1);
  SmoothFlow();
  return true;
}

// Can also run on a standing terrain. Leaves are then rebuilt if the two ground layers change
// between blending and not blending, because their index lists were sorted for the old case.
void Terrain::LoadTextures(const std::function<std::string(std::string_view key)>& str) {
  auto loadLayer = [&](const char* key, const char* alphaKey) {
    std::string alpha = str(alphaKey);
    return LoadTexture(str(key), IniFile::Found(alpha) ? alpha : std::string());
  };
  cliffTexture = loadLayer("cliff", "cliff_a");
  grassTexture = loadLayer("grass", "grass_a");
  // Read before the flags below are overwritten.
  const bool wasBlending = grassOpaque && cliffOpaque;
  cliffOpaque = !IniFile::Found(str("cliff_a"));
  grassOpaque = !IniFile::Found(str("grass_a"));
  waterTexture = loadLayer("water", "water_a");
  // Whether the layers blend decides which list a leaf's cells go in.
  if (root && wasBlending != (grassOpaque && cliffOpaque))
    RebuildLeaves(0, 0, mapWidth - 1, mapHeight - 1);
}

// Gives the node its quarter of the parent's box, then either builds it as a leaf and enters it in
// the grid, or takes four children and recurses. The root, without a parent, spans the whole map.
void Terrain::BuildNode(TerrainNode* parent, TerrainNode* node, bool lowX, bool lowZ,
                        int level) {
  if (!parent) {
    node->box[0] = 0;
    node->box[2] = 0;
    node->box[3] = float(mapWidth * spacing);
    node->box[5] = float(mapHeight * spacing);
  } else {
    const float* pb = parent->box;
    float midX = pb[0] + (pb[3] - pb[0]) * 0.5f;
    float midZ = pb[2] + (pb[5] - pb[2]) * 0.5f;
    node->box[0] = lowX ? pb[0] : midX;
    node->box[3] = lowX ? midX : pb[3];
    node->box[2] = lowZ ? pb[2] : midZ;
    node->box[5] = lowZ ? midZ : pb[5];
  }
  // Inner nodes keep this tall span, which holds any height an image can give (0 to 637).
  // BuildLeaf replaces it with the real range.
  node->box[1] = -1000;
  node->box[4] = 1000;
  if (level == quadDepth) {
    BuildLeaf(*node);
    // The box corner divided by a leaf's width gives its grid column: with spacing 10 and 16
    // cells, 480 / 160 = 3.
    int col = int(node->box[0] / (spacing * (leafVertsX - 1)));
    int row = int(node->box[2] / (spacing * (leafVertsZ - 1)));
    if (col >= 0 && col < gridX && row >= 0 && row < gridZ) leafGrid[size_t(row) * gridX + col] = node;
  }
  if (level < quadDepth) {
    static constexpr bool kLow[4][2] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (int k = 0; k < 4; ++k) node->children[k] = &nodePool[nextNode++];
    for (int k = 0; k < 4; ++k) BuildNode(node, node->children[k], kLow[k][0], kLow[k][1], level + 1);
  }
}

// Fills the cover, 0 for grass to 255 for cliff, over a range whose ends are both included.
// BuildLeaf reads it, so it must be brought up to date before leaves are rebuilt.
void Terrain::ComputeCliffCover(int col0, int row0, int col1, int row1) {
  // Ground this steep (the up part of its normal) is cliff; the layers fade
  // over a band of slopes round it. Ground under water is cliff too, and
  // the shore fades into grass over its first few units above the water.
  constexpr float kGrassUp = 0.76f, kCliffUp = 0.64f;
  constexpr float kShoreRise = 4.0f;
  // The edges may run downwards, as both do below: numerator and denominator then change sign
  // together. An up of 0.70 lies midway between 0.76 and 0.64 and gives one half.
  auto smooth = [](float e0, float e1, float v) {
    float t = std::clamp((v - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
  };
  const float s = float(spacing);
  cliffCover.resize(heights.size());
  for (int row = row0; row <= row1; ++row) {
    const int r0 = std::max(row - 1, 0), r1 = std::min(row + 1, mapHeight - 1);
    for (int col = col0; col <= col1; ++col) {
      // At the map's edge a neighbour clamps to the sample itself. Dividing by the real distance,
      // one cell or two, keeps the slope right, and the 3 x 3 minimum in Load keeps that distance
      // above zero.
      const int c0 = std::max(col - 1, 0), c1 = std::min(col + 1, mapWidth - 1);
      float gx = (Height(c1, row) - Height(c0, row)) / ((c1 - c0) * s);
      float gz = (Height(col, r1) - Height(col, r0)) / ((r1 - r0) * s);
      float up = 1 / std::sqrt(1 + gx * gx + gz * gz);
      // Ground 1 unit above the water has t = 0.75 and a cover of 0.84, stored as 215; from 4
      // units up only the slope counts.
      float dry = Height(col, row) - Water(col, row);
      float cover =
          dry <= 0 ? 1 : std::max(smooth(kGrassUp, kCliffUp, up), smooth(kShoreRise, 0, dry));
      cliffCover[size_t(row) * mapWidth + col] = uint8_t(std::lround(cover * 255));
    }
  }
}

// Makes one leaf's vertices, index lists, water, flow and height range from the current samples.
// It serves both the first build and later edits, so it must set every result afresh and add to
// none.
void Terrain::BuildLeaf(TerrainNode& node) {
  const int vx = leafVertsX, vz = leafVertsZ;
  const int cellsX = vx - 1;
  const float s = float(spacing);
  // Columns and rows stop one short of the last sample, so that reading the next one stays inside
  // the field. On a 128-wide map the leaf from column 112 ends 125, 126, 126, 126: its last cells
  // collapse, and the ground ends at 126, where WalkLimit stops.
  std::vector<int> cols(vx), rows(vz);
  for (int j = 0; j < vx; ++j) {
    int col = int(j + node.box[0] / s);
    cols[j] = col + 1 >= mapWidth ? mapWidth - 2 : col;
  }
  for (int i = 0; i < vz; ++i) {
    int row = int(i + node.box[2] / s);
    rows[i] = row + 1 >= mapHeight ? mapHeight - 2 : row;
  }

  std::vector<TerrainVertex> vertices(size_t(vx) * vz);
  float low = 1e30f, high = -1e30f;
  // The upward normal of a plane rising dx and dz over one cell. A rise equal to the spacing leans
  // it 45 degrees.
  auto slopeNormal = [s](float dx, float dz) { return Normalize({-s * dx, s * s, -s * dz}); };
  for (int i = 0; i < vz; ++i) {
    for (int j = 0; j < vx; ++j) {
      int col = cols[j], row = rows[i];
      TerrainVertex& v = vertices[size_t(i) * vx + j];
      float h = Height(col, row);
      v.position = {col * s, h, row * s};
      // The layers repeat twice across a leaf and run on into the next one:
      // counted from the map's corner, not the leaf's.
      v.u0 = col / (cellsX * 0.5f);
      v.v0 = row / (cellsX * 0.5f);
      v.u1 = float(col) / mapWidth;
      v.v1 = 1 - float(row) / mapHeight;
      // Half a sample further in, this pair points at the middle of a texel in a picture with one
      // texel per sample.
      v.u2 = (col + 0.5f) / mapWidth;
      v.v2 = 1 - (row + 0.5f) / mapHeight;
      // Four one-sided slopes around the sample, averaged with the vertical.
      int c = std::max(col, 1), r = std::max(row, 1);
      float hc = Height(c, r);
      float right = Height(c + 1, r) - hc, left = hc - Height(c - 1, r);
      float up = Height(c, r + 1) - hc, down = hc - Height(c, r - 1);
      Vec3 n = Vec3{0, 1, 0} + slopeNormal(right, up) + slopeNormal(right, down) +
               slopeNormal(left, down) + slopeNormal(left, up);
      v.normal = Normalize(n * 0.25f);
      float w = Water(col, row);
      // Water counts too, so the box also holds a surface lying above the ground.
      low = std::min({low, h, w});
      high = std::max({high, h, w});
    }
  }
  node.box[1] = low;
  node.box[4] = high;

  std::vector<uint16_t> flat, steep, blend;
  // Both layers opaque: a cell between grass and cliff draws them blended by
  // the blend map. A layer with an alpha map shows what is under it, so
  // there each triangle takes the layer most of its corners have.
  const bool blendLayers = grassOpaque && cliffOpaque;
  std::vector<WaterVertex> water;
  Vec3 flow;
  auto vi = [vx](int j, int i) { return uint16_t(i * vx + j); };
  auto waterVertex = [&](Vec3 p) {
    WaterVertex w;
    w.position = p;
    w.normal = {0, 1, 0};
    w.u0 = p.x / s;
    w.v0 = p.z / s;
    w.u1 = p.x / s / mapWidth;
    w.v1 = 1 - p.z / s / mapHeight;
    water.push_back(w);
  };
  for (int i = 0; i + 1 < vz; ++i) {
    for (int j = 0; j + 1 < vx; ++j) {
      int col = cols[j], row = rows[i];
      float h00 = Height(col, row), h10 = Height(col + 1, row);
      float h01 = Height(col, row + 1), h11 = Height(col + 1, row + 1);
      const int c00 = CliffCover(col, row), c10 = CliffCover(col + 1, row);
      const int c01 = CliffCover(col, row + 1), c11 = CliffCover(col + 1, row + 1);
      const int most = std::max({c00, c10, c01, c11}), least = std::min({c00, c10, c01, c11});
      // The first two cases look at all four corners, so both triangles of such a cell agree. The
      // last compares a triangle's average cover with 128: corners 255, 255, 0 sum to 510, over
      // 384, and go to steep, while 255, 100, 0 go to flat.
      auto layer = [&](int a, int b, int c) -> std::vector<uint16_t>& {
        if (most == 0) return flat;
        if (least == 255) return steep;
        if (blendLayers) return blend;
        return a + b + c >= 3 * 128 ? steep : flat;
      };
      // The cell is cut from corner (j, i + 1) to (j + 1, i). GroundHeight cuts it the same way;
      // change one without the other and things would stand above or below the drawn ground.
      auto& a = layer(c00, c01, c10);
      a.insert(a.end(), {vi(j, i), vi(j, i + 1), vi(j + 1, i)});
      auto& b = layer(c01, c11, c10);
      b.insert(b.end(), {vi(j, i + 1), vi(j + 1, i + 1), vi(j + 1, i)});

      float w00 = Water(col, row), w10 = Water(col + 1, row);
      float w01 = Water(col, row + 1), w11 = Water(col + 1, row + 1);
      // One corner under water is enough to give the cell its surface, so the water runs on into
      // the shore and leaves no gap there.
      if (!(h00 < w00 || h11 < w11 || h01 < w01 || h10 < w10)) continue;
      Vec3 p1{col * s, w00, row * s}, p2{col * s, w01, (row + 1) * s};
      Vec3 p3{(col + 1) * s, w10, row * s}, p4{(col + 1) * s, w11, (row + 1) * s};
      for (Vec3 p : {p1, p2, p3, p3, p4, p2}) waterVertex(p);
      // Only the sideways parts of the two normals are summed, so level water adds nothing to the
      // flow.
      Vec3 n = Normalize(Cross(p3 - p2, p3 - p1));
      flow.x += n.x, flow.z += n.z;
      n = Normalize(Cross(p4 - p2, p4 - p3));
      flow.x += n.x, flow.z += n.z;
    }
  }
  // A leaf of fewer than six vertices has no divisor; its flow stays summed.
  int divisor = vx * vz / 6;
  if (divisor > 0) flow = flow * (1.0f / divisor);
  // Kept apart from flow so that RebuildLeaves can start smoothing again from the unsmoothed
  // value.
  node.ownFlow = flow;
  node.flow = flow;
  node.flatTriangles = int(flat.size() / 3);
  node.steepTriangles = int(steep.size() / 3);
  node.blendTriangles = int(blend.size() / 3);
  node.waterTriangles = int(water.size() / 3);
  if (device) CreateLeafBuffers(node, vertices, flat, steep, blend, water);
}

// Overwrites a rectangle of ground or water heights, given row by row from the lowest row, and
// renews what depends on them. A rectangle that is empty, leaves the map or does not match the
// number of values is refused before anything is written. The limits are subtracted from the map
// size because col0 + cols could overflow.
bool Terrain::SetSamples(TerrainLayer layer, int col0, int row0, int cols, int rows,
                         std::span<const float> values) {
  if (!root || cols <= 0 || rows <= 0 || col0 < 0 || row0 < 0 || col0 > mapWidth - cols ||
      row0 > mapHeight - rows || values.size() != size_t(cols) * rows)
    return false;
  std::vector<float>& samples = layer == TerrainLayer::Water ? waterHeights : heights;
  for (int r = 0; r < rows; ++r)
    std::copy_n(values.begin() + ptrdiff_t(r) * cols, cols,
                samples.begin() + ptrdiff_t(row0 + r) * mapWidth + col0);
  // A sample's cliff cover follows the slope to its neighbours.
  const int c0 = std::max(col0 - 1, 0), c1 = std::min(col0 + cols, mapWidth - 1);
  const int r0 = std::max(row0 - 1, 0), r1 = std::min(row0 + rows, mapHeight - 1);
  // The cover comes first, as the blend texture and the leaves are made from it.
  ComputeCliffCover(c0, r0, c1, r1);
  if (device) CreateBlendTexture();
  RebuildLeaves(c0, r0, c1, r1);
  return true;
}

void Terrain::RebuildLeaves(int col0, int row0, int col1, int row1) {
  // A leaf shows its samples and, through its normals, one more on each side.
  const int stepX = leafVertsX - 1, stepZ = leafVertsZ - 1;
  for (int z = 0; z < gridZ; ++z) {
    // With 16 cells a side, leaf 1 spans rows 16 to 32 and is rebuilt for a change anywhere in 15
    // to 33. Neighbours share their border samples, so one edit may rebuild several leaves.
    if (z * stepZ - 1 > row1 || (z + 1) * stepZ + 1 < row0) continue;
    for (int x = 0; x < gridX; ++x) {
      if (x * stepX - 1 > col1 || (x + 1) * stepX + 1 < col0) continue;
      if (TerrainNode* leaf = leafGrid[size_t(z) * gridX + x]) BuildLeaf(*leaf);
    }
  }
  // The water's slope follows both layers: where the ground rises out of it
  // there is no surface.
  for (TerrainNode* leaf : leafGrid)
    if (leaf) leaf->flow = leaf->ownFlow;
  SmoothFlow();
}

// Finds the triangle under the point and meets its plane with a vertical line. Outside the field
// it returns 0 and leaves the optional outputs untouched, so a caller cannot tell that from ground
// at height 0 by the result alone.
float Terrain::GroundHeight(float x, float z, bool useWater, float* up, Vec3* normal,
                          Plane* plane) const {
  int c, r;
  float fx, fz;
  if (!CellAt(x, z, c, r, fx, fz)) return 0;
  const float s = float(spacing);
  auto H = [&](int col, int row) { return useWater ? Water(col, row) : Height(col, row); };
  Vec3 a, b, d;
  // The fractions within the cell choose the triangle: 0.25 and 0.5 sum to 0.75, below 1, and fall
  // in the one at corner (c, r).
  if ((fx - c) + (fz - r) < 1) {
    a = {c * s, H(c, r), r * s};
    b = {c * s, H(c, r + 1), (r + 1) * s};
    d = {(c + 1) * s, H(c + 1, r), r * s};
  } else {
    a = {c * s, H(c, r + 1), (r + 1) * s};
    b = {(c + 1) * s, H(c + 1, r + 1), (r + 1) * s};
    d = {(c + 1) * s, H(c + 1, r), r * s};
  }
  Plane p = PlaneFromPoints(a, b, d);
  Vec3 hit;
  if (!PlaneIntersectLine(p, {x, 5000, z}, {x, -5000, z}, hit)) return 0;
  if (plane) *plane = p;
  if (up) *up = p.b;
  if (normal) *normal = Normalize({p.a, p.b, p.c});
  return hit.y;
}

// Takes its slopes from Slopes instead of one triangle's plane as GroundHeight does. Outside the
// field the answer is straight up.
Vec3 Terrain::NormalAt(float x, float z) const {
  int c, r;
  float fx, fz, slopeX, slopeZ, corner;
  if (!CellAt(x, z, c, r, fx, fz)) return {0, 1, 0};
  Slopes(c, r, fx - c, fz - r, slopeX, slopeZ, corner);
  return Normalize({-slopeX, float(spacing), -slopeZ});
}

// A 128-wide map with spacing 10 gives 126 x 10 = 1260. The -1 values mean that there is no edge
// to keep to, and differ from a real limit, which is at least 0.
Vec3 Terrain::WalkLimit() const {
  // The last row and column of cells have no ground beyond them; without a
  // height field there is no edge.
  if (heights.empty() || spacing <= 0) return {-1, -1, -1};
  float s = float(spacing);
  return {std::max(0.0f, (mapWidth - 2) * s), 0, std::max(0.0f, (mapHeight - 2) * s)};
}

TerrainStats Terrain::Stats() const {
  TerrainStats stats;
  stats.gridX = gridX;
  stats.gridZ = gridZ;
  stats.leafVertsX = leafVertsX;
  stats.leafVertsZ = leafVertsZ;
  stats.poolNodes = int(nodePool.size());
  // The root is not counted, as it does not come from the pool.
  stats.usedNodes = nextNode;
  for (const TerrainNode* leaf : leafGrid) {
    if (!leaf) continue;
    ++stats.leaves;
    stats.flatTriangles += leaf->flatTriangles;
    stats.steepTriangles += leaf->steepTriangles;
    stats.blendTriangles += leaf->blendTriangles;
    stats.waterTriangles += leaf->waterTriangles;
  }
  return stats;
}

// Null outside the grid, and so for every position once the terrain is released. The pointer is
// good only until the next Load or Release.
const TerrainNode* Terrain::Leaf(int x, int z) const {
  if (x < 0 || x >= gridX || z < 0 || z >= gridZ) return nullptr;
  return leafGrid[size_t(z) * gridX + x];
}

// The height is tan 30 degrees times half the map's width, from where that width fills an angle of
// 120 degrees: 1280 units wide gives about 369.5.
Vec3 Terrain::LightmapEye() const {
  // Above the middle of the map.
  return {mapWidth * spacing * 0.5f, std::tan(0.5235988f) * float(spacing * mapWidth / 2),
          mapHeight * spacing * 0.5f};
}
