/*
 * Builds small meshes in memory and writes them, or animation lists, as files for tests. Box or
 * Quad makes a sub-mesh, OneSubMesh wraps it in a source, and WriteMesh encodes and stores it. To
 * damage a file on purpose, a test can change the encoded bytes with PatchInt32 before handing
 * them to WriteBytes.
 */
#include "support/mesh_writer.h"

#include <stdexcept>

#include "files/paths.h"

namespace mesh_fixture {

MeshFileSource::SubMesh Box(Vec3 a, Vec3 b, int32_t material) {
  MeshFileSource::SubMesh s;
  s.material = material;
  // The bits of i choose between a and b on each axis: corner 5 (binary 101) is b.x, a.y, b.z.
  for (int i = 0; i < 8; ++i)
    s.vertices.push_back({{i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z}, 0, 0});
  s.normals = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  // Corners by bits: 1 = +x, 2 = +y, 4 = +z. Clockwise seen from outside, as
  // the game's left-handed meshes are wound.
  const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  // Faces stand in the same order as the normals, so f indexes both. Each is split along its first
  // and third corners: face 0 gives 0, 4, 6 and 0, 6, 2.
  for (int f = 0; f < 6; ++f) {
    const int* q = faces[f];
    s.triangles.push_back({{q[0], q[1], q[2]}, {f, f, f}});
    s.triangles.push_back({{q[0], q[2], q[3]}, {f, f, f}});
  }
  return s;
}

MeshFileSource::SubMesh Quad(float x0, float y0, float x1, float y1, float z, int32_t material) {
  MeshFileSource::SubMesh s;
  s.material = material;
  // The texture's v runs against y: 1 at y0, 0 at y1.
  s.vertices = {{{x0, y0, z}, 0, 1}, {{x0, y1, z}, 0, 0}, {{x1, y1, z}, 1, 0}, {{x1, y0, z}, 1, 1}};
  s.normals = {{0, 0, -1}};
  s.triangles = {{{0, 1, 2}, {0, 0, 0}}, {{0, 2, 3}, {0, 0, 0}}};
  return s;
}

MeshMaterial Material(std::string texture, std::string alpha) {
  MeshMaterial m;
  m.textureFile = std::move(texture);
  m.alphaFile = std::move(alpha);
  return m;
}

MeshFileSource OneSubMesh(MeshFileSource::SubMesh sub) {
  MeshFileSource source;
  source.subMeshes.push_back(std::move(sub));
  return source;
}

std::string WriteBytes(const std::string& path, std::string_view bytes) {
  if (!paths::WriteFileAtomic(path, bytes)) throw std::runtime_error("cannot write fixture " + path);
  return path;
}

std::string WriteMesh(const std::string& path, const MeshFileSource& source) {
  return WriteBytes(path, EncodeMeshFile(source));
}

std::string WriteAnimationList(const std::string& path, const std::vector<Keyframe>& keyframes) {
  std::string text;
  for (const Keyframe& k : keyframes)
    text += k.name + "\n" + k.meshFile + "\n" + k.nextName + "\n" + k.milliseconds + "\n";
  return WriteBytes(path, text);
}

void PatchInt32(std::string& bytes, size_t offset, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  // at() throws if the offset runs past the end, so a patch never lengthens the file.
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<char>((v >> (8 * i)) & 0xFF);
}

size_t FirstTrianglesOffset(const MeshFileSource& source) {
  const MeshFileSource::SubMesh& s = source.subMeshes.at(0);
  // 32 bytes come before the first vertex, then 20 per vertex and 12 per normal. For a Box that is
  // 32 + 8 * 20 + 6 * 12 = 264.
  return 32 + s.vertices.size() * 20 + s.normals.size() * 12;
}

}  // namespace mesh_fixture
