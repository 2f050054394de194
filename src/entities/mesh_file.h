// The "S3D1" mesh file: one static pose made of sub-meshes, each with its own
// vertices, normals, triangles and material, followed by the material records.
// Little-endian throughout. Reading checks every count and index: a broken
// file from an exporter must not take the game down.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "entities/bounds.h"

// The vertex as the vertex buffers hold it: position, normal, texture u, v.
struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  float u = 0, v = 0;
};
static_assert(sizeof(MeshVertex) == 32);

struct MeshMaterial {
  Vec4 diffuse{1, 1, 1, 1};
  Vec4 ambient{1, 1, 1, 1};
  Vec4 specular{1, 1, 1, 1};
  float extra = 0;  // the record's float at offset 68; kept, not drawn with
  float power = 0;
  std::string textureFile;
  std::string alphaFile;
};

// The triangles of one sub-mesh in model space (three positions each), with a
// sphere around them for the segment test's pre-test.
struct CollisionGroup {
  BoundingSphere sphere;
  std::vector<Vec3> vertices;
};

// Centred on the mean of the points, with the radius that holds them all.
BoundingSphere SphereAround(const std::vector<Vec3>& points);

struct MeshFileSubMesh {
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;  // three per triangle
  int material = -1;              // -1: none
  // Centred on the mean of the vertices, with the radius that holds them all
  // (the frustum test must never drop a sub-mesh that is on screen).
  BoundingSphere sphere;
};

struct MeshFileData {
  std::vector<MeshFileSubMesh> subMeshes;
  std::vector<CollisionGroup> collision;  // one per sub-mesh
  std::vector<MeshMaterial> materials;
  BoundingBox box;  // over every vertex, always containing the origin
  float radius = 0;  // largest distance of a vertex from the origin
};

inline constexpr int kMaxSubMeshes = 64;
inline constexpr size_t kMeshMaterialRecordSize = 584;
inline constexpr size_t kMeshNameFieldSize = 256;

// Parses a whole file. On failure returns false with the reason in error.
bool ReadMeshFile(std::string_view bytes, MeshFileData& out, std::string& error);

// What a mesh file is written from; counts come from the vector sizes.
struct MeshFileSource {
  struct Triangle {
    int32_t vertex[3] = {0, 0, 0};
    int32_t normal[3] = {0, 0, 0};
  };
  struct Vertex {
    Vec3 position;
    float u = 0, v = 0;
  };
  struct SubMesh {
    std::vector<Vertex> vertices;
    std::vector<Vec3> normals;
    std::vector<Triangle> triangles;
    int32_t material = -1;
  };
  std::vector<SubMesh> subMeshes;
  std::vector<MeshMaterial> materials;  // names longer than 255 bytes are cut
};

std::string EncodeMeshFile(const MeshFileSource& source);
