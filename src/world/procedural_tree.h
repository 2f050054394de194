// Trees grown at load time from a handful of numbers: a trunk that splits in
// two again and again, each branch a six-sided tube segment bent by random
// angles and drooping with depth, with square leaf cards on the thin ones.
// The angles come from the game's random generator, so a level's forest is
// the same on every run.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entities/entity.h"
#include "entities/mesh_file.h"
#include "render/index_buffer.h"
#include "render/vertex_buffer.h"
#include "world/message_sink.h"

// Position, normal, two texture pairs (40 bytes).
struct TreeVertex {
  Vec3 position;
  Vec3 normal;
  float u0 = 0, v0 = 0;
  float u1 = 0, v1 = 0;
};
static_assert(sizeof(TreeVertex) == 40);

inline constexpr uint32_t kFvfTreeVertex = kFvfXyz | kFvfNormal | kFvfTex2;

// The [tree] keys of a tree INI file. Angles are whole degrees.
struct TreeSettings {
  // 2^depth - 1 branches: beyond this the 16-bit indices run out.
  static constexpr int kMaxDepth = 12;
  // Sizes past these grow trees taller than a map is wide, whose every
  // branch a walker's collision would have to test.
  static constexpr float kMaxBranchSize = 100;
  static constexpr float kMaxLeafSize = 50;
  static constexpr float kMaxBranchThickness = 20;
  // Above 1 each level would be longer than the one it grows from.
  static constexpr float kMaxShrinkRate = 1;

  std::string leafTexture, leafAlpha, barkTexture;
  int maxDepth = 0;
  int twist = 0;
  int pitchMinA = 0, pitchMaxA = 0, pitchMinB = 0, pitchMaxB = 0;
  int yawRange = 0;
  float depthEffect = 0;
  float gravityA = 0, gravityB = 0;
  float branchSize = 0;
  float shrinkRate = 0;
  float branchThickness = 0;
  float leafThreshold = 0;
  float leafSize = 0;

  // Absent numbers are 0; a depth below 1 grows the trunk alone. A depth or
  // size past its limit is cut to it, and say is told which.
  static TreeSettings Read(std::string_view path, const MessageSink& say = {});
};

// What growing a tree makes, in tree space.
struct TreeGeometry {
  std::vector<TreeVertex> barkVertices;
  std::vector<uint16_t> barkIndices;
  std::vector<TreeVertex> leafVertices;
  std::vector<uint16_t> leafIndices;
  // The bark for hit tests, in runs of kBranchesPerGroup branches grown one
  // after another (so near each other), each run in its own sphere.
  static constexpr int kBranchesPerGroup = 16;
  std::vector<CollisionGroup> collision;
  int branchCount = 0;
  int leafCount = 0;  // cards
  BoundingSphere sphere;
};

// Grows a tree, drawing its angles from the game's random generator.
TreeGeometry GrowTree(const TreeSettings& settings);

class ProceduralTree : public Entity {
 public:
  // Reads [tree], grows the tree and builds its buffers (none without a device).
  int Load(GraphicsDevice* device, EntityWorld* world, MeshManager* meshManager, SoundBank* sound,
           const std::string& path) override;
  // The sphere around the tree where it stands; the box is the foot point.
  void UpdateBounds() override;
  // The segment against the bark: the tree's sphere first, then the runs of
  // branches whose spheres it crosses.
  bool HitTest(Vec3 start, Vec3 end, HitRecord& hit) override;
  bool IsVisible(GraphicsDevice& device, const FrameTimer& timer, bool once) override;
  // Bark, then the leaves with alpha test.
  void Draw(GraphicsDevice& device, MeshManager& meshManager, Camera* camera,
            const FrameTimer& timer) override;

  int BranchCount() const { return branchCount; }
  int LeafCount() const { return leafCount; }
  int BarkTriangleCount() const { return barkTriangles; }
  const BoundingSphere& LocalSphere() const { return localSphere; }
  const VertexBuffer& BarkVertices() const { return barkVertices; }
  const VertexBuffer& LeafVertices() const { return leafVertices; }

 private:
  int branchCount = 0;
  int leafCount = 0;
  int barkTriangles = 0;
  VertexBuffer barkVertices, leafVertices;
  IndexBuffer barkIndices, leafIndices;
  int barkTexture = -1, leafTexture = -1;
  std::vector<CollisionGroup> collision;  // the bark
  BoundingSphere localSphere;
  PlacementTransform hitTransform;
};
