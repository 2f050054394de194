/*
 * Grows a branching tree from the numbers in an INI file and draws, bounds and hit-tests it. The
 * settings are read and limited first, then a recursive walk shapes each branch from its parent's
 * end ring and appends bark, leaf cards and collision triangles to one geometry. Loading keeps the
 * triangles, counts and bounding sphere, and copies the vertices and indices to device buffers if
 * there is a device. The walk draws its random numbers in a fixed order, so adding or moving a
 * draw changes the trees that grow. Bounds, hit tests and drawing all place the tree by the same
 * cached matrix.
 */
#include "world/procedural_tree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "entities/mesh.h"
#include "input/clock.h"
#include "render/graphics_device.h"
#include "files/ini_file.h"
#include "world/random.h"
#include "world/world.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// Leaves stay this opaque or more; the rest of the card is cut away.
constexpr uint32_t kLeafAlphaRef = 32;
constexpr uint32_t kDefaultAlphaRef = 10;

// Level makers type these numbers: keep them in a range where the casts and
// the differences of angles stay defined.
int Degrees(double value) {
  // Only NaN differs from itself, and casting it to int is undefined. With the limit at a million,
  // a difference of two angles is at most two million and fits an int.
  if (!(value == value)) return 0;
  return int(std::clamp(value, -1.0e6, 1.0e6));
}

float Number(double value) {
  if (!(value == value)) return 0;
  return float(std::clamp(value, -1.0e30, 1.0e30));
}

// The classic rand() % k; a range of 0 draws nothing.
int Rand(int k) { return k == 0 ? 0 : game_random::Next() % k; }

// One tube segment while the tree grows.
struct Branch {
  Vec3 position;  // end point
  Vec3 direction;
  Mat4 orientation;
  int firstRingVertex = 0;
};

// Appends to out while it recurses. Settings and out are held by reference and must outlive it;
// maxDepth must be at least 1, as Shape divides by it.
class Grower {
 public:
  Grower(const TreeSettings& settings, TreeGeometry& out) : s(settings), out(out) {}

  // The root is only a starting point and gets no tube. A maxDepth of D gives 2^D - 1 branches on
  // levels 2 to D + 1: a maxDepth of 3 gives 1 + 2 + 4 = 7.
  void GrowFromRoot() {
    Branch root;
    root.direction = {0, 1, 0};
    depth = 1;  // the root is level 1, the trunk level 2
    GrowBranch(root, 0);
  }

 private:
  // Shapes the branch before its children, since they join their tubes to its end ring. Child 0's
  // whole subtree comes before child 1, which fixes the order of the random draws.
  void GrowBranch(const Branch& parent, int childIndex) {
    ++depth;
    Branch b = Shape(parent, childIndex);
    if (s.maxDepth >= depth) {
      GrowBranch(b, 0);
      GrowBranch(b, 1);
    }
    --depth;
  }

  Branch Shape(const Branch& p, int childIndex) {
    const int d = depth;
    const float n = float(s.maxDepth);
    // Falls by one part in maxDepth a level: with a maxDepth of 4 and a thickness of 1 the trunk
    // has 0.75 and the last level, 5, has 0, a point.
    const float r = s.branchThickness * (n - d + 1) / n;
    const std::array<Vec3, 6> unit = {Vec3{0, 0, 1},     Vec3{1, 0, 0.5f},  Vec3{1, 0, -0.5f},
                                      Vec3{0, 0, -1},    Vec3{-1, 0, -0.5f}, Vec3{-1, 0, 0.5f}};
    std::array<Vec3, 6> ring, normals;
    for (int i = 0; i < 6; ++i) {
      ring[i] = unit[i] * r;
      normals[i] = Normalize(unit[i]);
    }

    Branch b;
    b.position = p.position;
    b.direction = p.direction;
    int yaw = 0, pitch = 0, roll = 0;
    if (d == 2) {
      // The trunk's foot: the ring at the root, unlit from below.
      for (int i = 0; i < 6; ++i)
        out.barkVertices.push_back({ring[i], {}, float(i % 2), s.branchSize * 0.1f, 0, 0});
    } else if (childIndex == 1) {
      // The upper limit is left out: 20 to 50 gives 20 to 49. Equal limits draw no number, so the
      // draws after them shift.
      pitch = Rand(s.pitchMaxB - s.pitchMinB) + s.pitchMinB;
      yaw = Rand(s.yawRange);
      roll = s.twist > 0 ? Rand(s.twist) - s.twist / 2 : 0;
      b.position.y -= d * s.gravityB;
    } else {
      pitch = Rand(s.pitchMaxA - s.pitchMinA) + s.pitchMinA;
      yaw = -Rand(s.yawRange);
      b.position.y -= d * s.gravityA;
    }
    const bool leafy = r <= s.leafThreshold;
    if (leafy) out.leafCount += 4;

    // Deeper levels turn more, up to the full angle: with maxDepth 4 and depthEffect 1, level 3
    // takes 0.75, so a drawn 40 degrees becomes 30.
    const float f = std::min(1.0f, d / n * s.depthEffect) * kDegreesToRadians;
    const Mat4 R = RotationYawPitchRoll(yaw * f, pitch * f, roll * f);
    b.direction = Normalize(TransformNormal(p.direction, R));
    for (Vec3& normal : normals) normal = TransformNormal(normal, R);
    b.orientation = p.orientation * R;
    // The trunk is level 2, so it is already shrunk twice: a branchSize of 10 at rate 0.5 gives
    // 2.5, then 1.25 for its children.
    const float length = std::pow(s.shrinkRate, float(d)) * s.branchSize;
    b.position += length * b.direction;

    b.firstRingVertex = int(out.barkVertices.size());
    const float v = length * 0.1f;
    for (int i = 0; i < 6; ++i) {
      TreeVertex vertex;
      vertex.position = TransformCoord(ring[i], b.orientation) + b.position;
      vertex.normal = normals[i];
      vertex.u0 = float(i % 2);
      // A ring is shared by its own tube and those of its children, so it has one v. Odd levels
      // take a tenth of their length and even levels 0, which runs the texture one way along a
      // tube and back along the next.
      vertex.v0 = float(d % 2) * v;
      vertex.u1 = 4.0f * float(i % 2);
      vertex.v1 = 4.0f * float(d % 2) * v;
      out.barkVertices.push_back(vertex);
    }
    const int pr = p.firstRingVertex, br = b.firstRingVertex;
    // A run holds twelve triangles a branch: room for exactly that, where
    // growing by doubling would leave nearly half of it unused for the
    // life of the tree.
    if (out.branchCount % TreeGeometry::kBranchesPerGroup == 0)
      out.collision.emplace_back().vertices.reserve(TreeGeometry::kBranchesPerGroup * 36);
    std::vector<Vec3>& triangles = out.collision.back().vertices;
    for (int i = 0; i < 6; ++i) {
      const int j = (i + 1) % 6;
      for (int index : {pr + i, br + i, br + j, pr + i, br + j, pr + j})
        out.barkIndices.push_back(uint16_t(index));
      // The hit test takes its normals from the winding: these face out of
      // the bark, so that walkers and bouncing particles are pushed away.
      for (int index : {pr + i, br + j, br + i, pr + i, pr + j, br + j})
        triangles.push_back(out.barkVertices[size_t(index)].position);
    }

    // Four cards, each turned by its own roll; the rolls are drawn for every
    // branch so that a tree's shape does not depend on where its leaves are.
    const float half = s.leafSize / 2;
    const std::array<Vec3, 4> corners = {Vec3{-half, 0, 0}, Vec3{half, 0, 0},
                                         Vec3{half, 0, -s.leafSize}, Vec3{-half, 0, -s.leafSize}};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int card = 0; card < 4; ++card) {
      const int cardRoll = Rand(360) - 180;
      if (!leafy) continue;
      const Mat4 m = b.orientation * RotationZ(cardRoll * kDegreesToRadians);
      // Indices are 16 bits wide. A leafy branch adds 16 vertices, so a maxDepth of 12 with leaves
      // on all 4095 branches needs 65520, which fits; 13 could pass the range.
      const int w = int(out.leafVertices.size());
      for (int index : {w, w + 1, w + 2, w + 2, w + 3, w}) out.leafIndices.push_back(uint16_t(index));
      for (int c = 0; c < 4; ++c)
        out.leafVertices.push_back(
            {TransformCoord(corners[c], m) + b.position, b.direction, uv[c][0], uv[c][1], 0, 0});
    }
    ++out.branchCount;
    return b;
  }

  const TreeSettings& s;
  TreeGeometry& out;
  int depth = 0;
};

}  // namespace

TreeSettings TreeSettings::Read(std::string_view path, const MessageSink& say) {
  auto number = [&](const char* key) { return IniFile::ReadNumber(path, "tree", key); };
  // Cuts only from above; negative values pass. Both arguments need the same type, as the lambda
  // returns either one.
  auto limit = [&](const char* key, auto value, auto most) {
    if (value <= most) return value;
    if (say) {
      char line[160];
      std::snprintf(line, sizeof line, ": %s %g is more than a tree can grow, cut to %g", key,
                    double(value), double(most));
      say(std::string(path) + line);
    }
    return most;
  };
  TreeSettings s;
  s.leafTexture = IniFile::ReadString(path, "tree", "leaf");
  s.leafAlpha = IniFile::ReadString(path, "tree", "leaf_a");
  s.barkTexture = IniFile::ReadString(path, "tree", "bark");
  s.maxDepth = limit("depth", std::max(IniFile::ReadInt(path, "tree", "depth", 0), 1), kMaxDepth);
  s.twist = Degrees(number("twist"));
  s.pitchMinA = Degrees(number("pitchmina"));
  s.pitchMaxA = Degrees(number("pitchmaxa"));
  s.pitchMinB = Degrees(number("pitchminb"));
  s.pitchMaxB = Degrees(number("pitchmaxb"));
  s.yawRange = Degrees(number("yawrange"));
  s.depthEffect = Number(number("deptheffect"));
  s.gravityA = Number(number("gravitya"));
  s.gravityB = Number(number("gravityb"));
  s.branchSize = limit("branchsize", Number(number("branchsize")), kMaxBranchSize);
  s.shrinkRate = limit("shrinkrate", Number(number("shrinkrate")), kMaxShrinkRate);
  s.branchThickness =
      limit("branchthickness", Number(number("branchthickness")), kMaxBranchThickness);
  s.leafThreshold = Number(number("branchleafthreshold"));
  s.leafSize = limit("leafsize", Number(number("leafsize")), kMaxLeafSize);
  return s;
}

// Works without a device. The copy lets maxDepth be clamped again for settings that did not come
// through Read, and stays alive as long as the Grower refers to it.
TreeGeometry GrowTree(const TreeSettings& settings) {
  TreeSettings s = settings;
  s.maxDepth = std::clamp(s.maxDepth, 1, TreeSettings::kMaxDepth);
  TreeGeometry out;
  Grower(s, out).GrowFromRoot();
  std::vector<Vec3> bark;
  for (CollisionGroup& group : out.collision) {
    group.vertices.shrink_to_fit();  // the last run may be short
    group.sphere = SphereAround(group.vertices);
    bark.insert(bark.end(), group.vertices.begin(), group.vertices.end());
  }
  // The centre comes from the bark alone; the leaves can only widen the radius.
  out.sphere = SphereAround(bark);
  for (const auto* list : {&out.barkVertices, &out.leafVertices})
    for (const TreeVertex& v : *list)
      out.sphere.radius = std::max(out.sphere.radius, Length(v.position - out.sphere.centre));
  out.sphere.radius += s.leafSize;
  return out;
}

namespace {

bool Fill(GraphicsDevice& device, const std::vector<TreeVertex>& vertices,
          const std::vector<uint16_t>& indices, VertexBuffer& vb, IndexBuffer& ib) {
  // A tree without leaves is no failure: the buffers stay unmade and Draw passes over them.
  if (vertices.empty() || indices.empty()) return true;
  if (!vb.Init(&device, kFvfTreeVertex, sizeof(TreeVertex), int(vertices.size()), false, false,
               PrimitiveType::TriangleList) ||
      !ib.Init(&device, int(indices.size())))
    return false;
  void* v = vb.Lock();
  uint16_t* x = ib.Lock();
  if (!v || !x) return false;
  std::memcpy(v, vertices.data(), vertices.size() * sizeof(TreeVertex));
  std::memcpy(x, indices.data(), indices.size() * sizeof(uint16_t));
  vb.Unlock();
  ib.Unlock();
  return true;
}

bool Named(const std::string& value) { return value != IniFile::kNotFound; }

}  // namespace

int ProceduralTree::Load(GraphicsDevice* device, EntityWorld* entityWorld, MeshManager* meshes,
                         SoundBank*, const std::string& path) {
  world = entityWorld;
  meshManager = meshes;
  const World* owner = dynamic_cast<const World*>(entityWorld);
  const TreeSettings settings = TreeSettings::Read(path, [owner](std::string_view line) {
    if (owner) owner->Print(line);
  });
  TreeGeometry tree = GrowTree(settings);
  branchCount = tree.branchCount;
  leafCount = tree.leafCount;
  barkTriangles = int(tree.barkIndices.size() / 3);
  localSphere = tree.sphere;
  collision = std::move(tree.collision);
  // The sphere and triangles that hit tests need are in place by now, so a tree loaded without a
  // device can still be struck.
  if (!device) return 0;
  if (Named(settings.barkTexture)) barkTexture = device->Textures().FindOrLoad(settings.barkTexture);
  if (Named(settings.leafTexture))
    leafTexture = device->Textures().FindOrLoad(
        settings.leafTexture, Named(settings.leafAlpha) ? settings.leafAlpha : std::string());
  // A failed fill may leave one buffer made and the other not; releasing both makes Draw skip this
  // part, and Load still returns 0.
  if (!Fill(*device, tree.barkVertices, tree.barkIndices, barkVertices, barkIndices)) {
    barkVertices.Release();
    barkIndices.Release();
  }
  if (!Fill(*device, tree.leafVertices, tree.leafIndices, leafVertices, leafIndices)) {
    leafVertices.Release();
    leafIndices.Release();
  }
  return 0;
}

void ProceduralTree::UpdateBounds() {
  // The crown leans with the tree's heading, so its centre turns with it;
  // the placement's matrix is made again only when the tree moved.
  sphere.centre = TransformCoord(localSphere.centre, hitTransform.Of(placement).world);
  sphere.radius = localSphere.radius;
  box.min = box.max = placement.position;
}

bool ProceduralTree::HitTest(Vec3 start, Vec3 end, HitRecord& hit) {
  const ModelTransform& placed = hitTransform.Of(placement);
  // Most segments pass far from a tree: one sphere says so before any branch.
  const Vec3 centre = TransformCoord(localSphere.centre, placed.world);
  const Vec3 d = end - start;
  const float length = Length(d);
  // Also refuses NaN, and must come before the division.
  if (!(length > 0)) return false;
  const Vec3 dir = d * (1 / length);
  // One ray has no end and would accept a tree beyond the segment. Probing from both ends, each
  // towards the other, drops trees that lie past either.
  if (!SphereBoundProbe(centre, localSphere.radius, start, dir) ||
      !SphereBoundProbe(centre, localSphere.radius, end, -dir))
    return false;
  return SegmentTestGroups(collision, placed, start, end, hit);
}

bool ProceduralTree::IsVisible(GraphicsDevice& device, const FrameTimer& timer, bool once) {
  if (once) {
    // The time is recorded before the culling tests, so a tree that fails them is not tested again
    // in the same frame either.
    if (lastDrawnFrame == timer.CurrentTime()) return false;
    lastDrawnFrame = timer.CurrentTime();
  }
  // A tree wholly in the fog below the eye is the fog's colour, as the sky behind it.
  return device.SphereTest(sphere.centre, sphere.radius) != kCullOutside &&
         !device.HiddenInFog(sphere.centre, sphere.radius);
}

void ProceduralTree::Draw(GraphicsDevice& device, MeshManager&, Camera*, const FrameTimer&) {
  RenderBackend& b = device.Backend();
  device.SetWorldTransform(hitTransform.Of(placement).world);
  // The bark indices wind opposite to the collision triangles, so their outer faces are the
  // counterclockwise ones and survive this.
  b.SetRenderState(RenderState::CullMode, uint32_t(CullMode::Clockwise));
  if (barkVertices.Buffer()) {
    device.SetTextureByIndex(barkTexture, 0);
    device.DrawBuffers(barkVertices, &barkIndices, PrimitiveType::TriangleList, 0, 0);
  }
  if (leafVertices.Buffer()) {
    device.SetTextureByIndex(leafTexture, 0);
    b.SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
    b.SetRenderState(RenderState::AlphaFunc, uint32_t(CompareFunc::GreaterEqual));
    b.SetRenderState(RenderState::AlphaRef, kLeafAlphaRef);
    device.DrawBuffers(leafVertices, &leafIndices, PrimitiveType::TriangleList, 0, 0);
    b.SetRenderState(RenderState::AlphaRef, kDefaultAlphaRef);
  }
}
