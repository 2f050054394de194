// Fixture meshes and animation lists written by tests, by game path (inside a
// TempGameDir: "..\art\crate.s3d").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "entities/mesh_file.h"

namespace mesh_fixture {

// An axis-aligned box of 8 vertices and 12 outward-facing triangles.
MeshFileSource::SubMesh Box(Vec3 min, Vec3 max, int32_t material = -1);
// A rectangle in the plane z = z from (x0, y0) to (x1, y1), two triangles
// facing -z (towards a camera looking along +z), texture 0..1 over it.
MeshFileSource::SubMesh Quad(float x0, float y0, float x1, float y1, float z,
                             int32_t material = -1);
// A material with the given texture and alpha-map names.
MeshMaterial Material(std::string texture, std::string alpha = "");

MeshFileSource OneSubMesh(MeshFileSource::SubMesh sub);

// Writes the file (making folders); returns its path.
std::string WriteMesh(const std::string& path, const MeshFileSource& source);
std::string WriteBytes(const std::string& path, std::string_view bytes);

struct Keyframe {
  std::string name, meshFile, nextName;
  std::string milliseconds;  // the duration line as written
};
// Four lines per keyframe, each ended by a line feed.
std::string WriteAnimationList(const std::string& path, const std::vector<Keyframe>& keyframes);

// Overwrites four bytes of an encoded file with a little-endian integer.
void PatchInt32(std::string& bytes, size_t offset, int32_t value);

// Offsets in an encoded file with one sub-mesh.
inline constexpr size_t kSubMeshCountOffset = 4;
inline constexpr size_t kMaterialCountOffset = 8;
inline constexpr size_t kFirstVertexCountOffset = 16;
inline constexpr size_t kFirstNormalCountOffset = 20;
inline constexpr size_t kFirstTriangleCountOffset = 24;
inline constexpr size_t kFirstMaterialIndexOffset = 28;
// Where the first sub-mesh's triangles start.
size_t FirstTrianglesOffset(const MeshFileSource& source);

}  // namespace mesh_fixture
