// One loaded "S3D1" mesh file: vertex and index buffers per sub-mesh, the
// materials with their textures, bounds, and a copy of the triangles for
// segment tests (bullets).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "entities/bounds.h"
#include "entities/mesh_file.h"
#include "render/index_buffer.h"
#include "render/vertex_buffer.h"

class GraphicsDevice;

// Vertex format of mesh vertex buffers: position, normal, one texture
// coordinate set (MeshVertex, 32 bytes).
inline constexpr uint32_t kFvfMeshVertex = kFvfXyz | kFvfNormal | kFvfTex1;

// The nearest triangle of the groups that the segment from start to end
// (world space) crosses, with the groups placed by world.
bool SegmentTestGroups(const std::vector<CollisionGroup>& groups, const ModelTransform& placed,
                       Vec3 start, Vec3 end, HitRecord& hit);

class Mesh {
 public:
  struct SubMesh {
    int vertexCount = 0;
    int triangleCount = 0;
    int material = -1;  // -1: none
    BoundingSphere sphere;
    // Both empty for a sub-mesh without triangles.
    VertexBuffer vertices;
    IndexBuffer indices;
  };
  struct Material {
    MeshMaterial file;
    // The file's names prefixed with the mesh's directory.
    std::string texturePath;
    std::string alphaPath;
    int texture = -1;  // texture cache slot, -1 for none
  };

  // Reads the file; false (and the mesh empty) when it cannot be opened or
  // fails a check. keyframe: static buffers (true for every model of the game)
  // or dynamic write-only ones.
  bool Load(std::string_view path, GraphicsDevice& device, bool keyframe);

  // Draws every sub-mesh as an indexed triangle list with the current world
  // transform and its material's texture (untextured without a material). A
  // sub-mesh whose texture has an alpha map goes to the device's transparent
  // queue instead, sorted by the distance from eye to the object, when eye and
  // object are given and noQueue is false.
  void DrawStatic(GraphicsDevice& device, const Vec3* eye, const Placement* object,
                  bool noQueue);
  // The texture slot of a sub-mesh's material, or -1.
  int TextureOf(const SubMesh& sub) const;

  // True if the sphere of any sub-mesh, moved by position, meets the frustum.
  bool IsVisible(GraphicsDevice& device, Vec3 position) const;
  // The nearest triangle that the segment from start to end (world space)
  // crosses, with the mesh placed by placed (a rotation and a translation). A
  // segment that passes outside the mesh's radius around its origin is refused
  // before anything is transformed.
  bool SegmentTest(const ModelTransform& placed, Vec3 start, Vec3 end, HitRecord& hit) const;

  const std::string& Path() const { return path; }
  const BoundingBox& Box() const { return box; }
  float Radius() const { return radius; }
  bool Keyframe() const { return keyframe; }
  int SubMeshCount() const { return static_cast<int>(subMeshes.size()); }
  const SubMesh& GetSubMesh(int i) const { return subMeshes[i]; }
  SubMesh& GetSubMesh(int i) { return subMeshes[i]; }
  const std::vector<Material>& Materials() const { return materials; }
  const std::vector<CollisionGroup>& Collision() const { return collision; }

 private:
  void Release();

  std::string path;
  std::vector<SubMesh> subMeshes;
  std::vector<CollisionGroup> collision;
  std::vector<Material> materials;
  BoundingBox box;
  float radius = 0;
  bool keyframe = true;
};
