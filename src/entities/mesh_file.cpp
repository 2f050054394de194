/*
 * Turns the bytes of an S3D1 mesh into MeshFileData, and writes such bytes from a MeshFileSource.
 * ReadMeshFile checks the header, then lets ReadSubMesh and ReadMaterial take the records in file
 * order through one Reader whose position they share. The Reader checks no bounds itself, so each
 * block is measured against the bytes left before it is read. The parse fills a local result that
 * reaches the caller only once everything has passed. EncodeMeshFile has to stay in step with the
 * reading side, field for field.
 */
#include "entities/mesh_file.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kMagic[4] = {'S', '3', 'D', '1'};
constexpr size_t kHeaderSize = 16;
constexpr size_t kSubMeshHeaderSize = 16;
// Position and texture coordinates, five floats. Normals are stored apart and joined to the
// vertices by the triangles.
constexpr size_t kVertexSize = 20;
constexpr size_t kNormalSize = 12;
// Three vertex indices, then three normal indices: 6 * 4 bytes.
constexpr size_t kTriangleSize = 24;
// 16-bit indices address at most this many vertices.
constexpr int kMaxVertices = 65536;

// Cursor over bytes it does not own, so the buffer must outlive it. Callers make sure with
// Remaining() that a read fits.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes(bytes) {}

  size_t Remaining() const { return bytes.size() - pos; }
  int32_t Int() {
    uint32_t v = 0;
    // The step through unsigned char matters: a signed byte of 0x80 or more would be sign-extended
    // and overwrite the higher bytes. The bytes 01 02 00 00 give 1 + 512 = 513.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[pos + i])) << (8 * i);
    pos += 4;
    return static_cast<int32_t>(v);
  }
  float Float() {
    int32_t bits = Int();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  Vec3 Vec() {
    Vec3 v;
    v.x = Float();
    v.y = Float();
    v.z = Float();
    return v;
  }
  Vec4 Colour() {
    Vec4 c;
    c.x = Float();
    c.y = Float();
    c.z = Float();
    c.w = Float();
    return c;
  }
  // A NUL-terminated name in a fixed field; a field without NUL is taken whole.
  std::string Name(size_t field) {
    std::string_view raw = bytes.substr(pos, field);
    // Moves past the whole field, not just the name, so that the next field starts where it
    // should.
    pos += field;
    return std::string(raw.substr(0, raw.find('\0')));
  }
  void Skip(size_t n) { pos += n; }

 private:
  std::string_view bytes;
  size_t pos = 0;
};


bool Fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

// Appends one sub-mesh and its collision group to mesh and widens the mesh's box and radius. After
// a failure mesh may already hold the wider bounds, so the caller has to discard it.
bool ReadSubMesh(Reader& in, int index, int materialCount, MeshFileData& mesh, std::string& error) {
  std::string where = "sub-mesh " + std::to_string(index) + ": ";
  if (in.Remaining() < kSubMeshHeaderSize) return Fail(error, where + "file ends inside its header");
  int32_t vertexCount = in.Int();
  int32_t normalCount = in.Int();
  int32_t triangleCount = in.Int();
  int32_t material = in.Int();
  if (vertexCount < 0 || normalCount < 0 || triangleCount < 0)
    return Fail(error, where + "negative count");
  if (vertexCount > kMaxVertices)
    return Fail(error, where + std::to_string(vertexCount) + " vertices (at most 65536)");
  // Summed in 64 bits because a large count times its record size would wrap in 32. Checking
  // before the vectors are sized also keeps a false count from asking for gigabytes. Four
  // vertices, one normal and two triangles need 80 + 12 + 48 = 140 bytes.
  uint64_t need = uint64_t(vertexCount) * kVertexSize + uint64_t(normalCount) * kNormalSize +
                  uint64_t(triangleCount) * kTriangleSize;
  if (need > in.Remaining()) return Fail(error, where + "counts exceed the file");
  if (material >= materialCount)
    return Fail(error, where + "material " + std::to_string(material) + " of " +
                           std::to_string(materialCount));

  MeshFileSubMesh sub;
  // Any negative number means no material; it is stored as -1 so that later code has one value to
  // test.
  sub.material = material < 0 ? -1 : material;
  sub.vertices.resize(vertexCount);
  std::vector<Vec3> positions(vertexCount);
  for (int i = 0; i < vertexCount; ++i) {
    MeshVertex& v = sub.vertices[i];
    v.position = in.Vec();
    v.u = in.Float();
    v.v = in.Float();
    positions[i] = v.position;
    // Box and radius belong to the whole mesh and keep growing from one sub-mesh to the next.
    mesh.box.min = {std::min(mesh.box.min.x, v.position.x), std::min(mesh.box.min.y, v.position.y),
                    std::min(mesh.box.min.z, v.position.z)};
    mesh.box.max = {std::max(mesh.box.max.x, v.position.x), std::max(mesh.box.max.y, v.position.y),
                    std::max(mesh.box.max.z, v.position.z)};
    mesh.radius = std::max(mesh.radius, Length(v.position));
  }
  std::vector<Vec3> normals(normalCount);
  for (Vec3& n : normals) n = in.Vec();

  CollisionGroup group;
  group.vertices.reserve(size_t(triangleCount) * 3);
  sub.indices.reserve(size_t(triangleCount) * 3);
  for (int t = 0; t < triangleCount; ++t) {
    int32_t vi[3], ni[3];
    for (int32_t& x : vi) x = in.Int();
    for (int32_t& x : ni) x = in.Int();
    // All six indices are checked before the loop below uses them as subscripts.
    for (int k = 0; k < 3; ++k) {
      if (vi[k] < 0 || vi[k] >= vertexCount)
        return Fail(error, where + "triangle " + std::to_string(t) + " names vertex " +
                               std::to_string(vi[k]) + " of " + std::to_string(vertexCount));
      if (ni[k] < 0 || ni[k] >= normalCount)
        return Fail(error, where + "triangle " + std::to_string(t) + " names normal " +
                               std::to_string(ni[k]) + " of " + std::to_string(normalCount));
    }
    for (int k = 0; k < 3; ++k) {
      // Fits 16 bits: the index is below vertexCount, which is at most 65536.
      sub.indices.push_back(static_cast<uint16_t>(vi[k]));
      // A vertex shared by several triangles keeps the normal of the last one.
      sub.vertices[vi[k]].normal = normals[ni[k]];
      // Corners are written out without sharing, so the segment test needs no indices: a quad of 4
      // vertices and 2 triangles yields 6 positions here.
      group.vertices.push_back(positions[vi[k]]);
    }
  }
  // The two spheres can differ. This one covers every vertex, used or not; the group's covers
  // triangle corners only, and a vertex shared by several triangles weighs more in its mean.
  sub.sphere = SphereAround(positions);
  group.sphere = SphereAround(group.vertices);
  mesh.subMeshes.push_back(std::move(sub));
  mesh.collision.push_back(std::move(group));
  return true;
}

// Reads one 584-byte record: 64 bytes of colours, two floats and two 256-byte names. The caller
// has checked that it fits. In the file power comes before extra, the reverse of their order in
// the struct.
MeshMaterial ReadMaterial(Reader& in) {
  MeshMaterial m;
  m.diffuse = in.Colour();
  m.ambient = in.Colour();
  m.specular = in.Colour();
  in.Skip(16);  // emissive: not used
  m.power = in.Float();
  m.extra = in.Float();
  m.textureFile = in.Name(kMeshNameFieldSize);
  m.alphaFile = in.Name(kMeshNameFieldSize);
  return m;
}

void PutInt(std::string& out, int32_t value) {
  // Unsigned, so that the shifts also work on the bits of a negative number; -1 becomes four 0xFF
  // bytes.
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutFloat(std::string& out, float f) {
  int32_t bits;
  std::memcpy(&bits, &f, 4);
  PutInt(out, bits);
}

void PutName(std::string& out, const std::string& name) {
  std::string field(kMeshNameFieldSize, '\0');
  // Copies at most 255 bytes into a field of zeros, so a NUL always ends the name.
  std::memcpy(field.data(), name.data(), std::min(name.size(), kMeshNameFieldSize - 1));
  out += field;
}

}  // namespace

bool ReadMeshFile(std::string_view bytes, MeshFileData& out, std::string& error) {
  // Cleared before the first check, so a failed read leaves the caller an empty mesh and not the
  // previous one.
  out = MeshFileData{};
  Reader in(bytes);
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, 4) != 0)
    return Fail(error, "not an S3D1 mesh file");
  in.Skip(4);
  int32_t subMeshCount = in.Int();
  int32_t materialCount = in.Int();
  in.Skip(4);  // reserved
  if (subMeshCount < 0 || materialCount < 0) return Fail(error, "negative count in the header");
  if (subMeshCount > kMaxSubMeshes)
    return Fail(error, std::to_string(subMeshCount) + " sub-meshes (at most 64)");
  // A first lower bound: every sub-mesh needs at least its header and every material a full
  // record. It refuses absurd counts before any sub-mesh is parsed.
  if (uint64_t(subMeshCount) * kSubMeshHeaderSize + uint64_t(materialCount) * kMeshMaterialRecordSize >
      in.Remaining())
    return Fail(error, "counts exceed the file");

  MeshFileData mesh;
  for (int i = 0; i < subMeshCount; ++i)
    if (!ReadSubMesh(in, i, materialCount, mesh, error)) return false;
  // Checked again because the sub-meshes' vertices, normals and triangles have used up bytes that
  // the first check did not count.
  if (uint64_t(materialCount) * kMeshMaterialRecordSize > in.Remaining())
    return Fail(error, "file ends inside the materials");
  for (int i = 0; i < materialCount; ++i) mesh.materials.push_back(ReadMaterial(in));
  out = std::move(mesh);
  return true;
}

// Writes the layout ReadMeshFile expects but checks no index or limit; bad source data is only
// refused when it is read back.
std::string EncodeMeshFile(const MeshFileSource& source) {
  std::string out(kMagic, 4);
  PutInt(out, static_cast<int32_t>(source.subMeshes.size()));
  PutInt(out, static_cast<int32_t>(source.materials.size()));
  PutInt(out, 0);
  for (const MeshFileSource::SubMesh& sub : source.subMeshes) {
    PutInt(out, static_cast<int32_t>(sub.vertices.size()));
    PutInt(out, static_cast<int32_t>(sub.normals.size()));
    PutInt(out, static_cast<int32_t>(sub.triangles.size()));
    PutInt(out, sub.material);
    for (const MeshFileSource::Vertex& v : sub.vertices) {
      PutFloat(out, v.position.x);
      PutFloat(out, v.position.y);
      PutFloat(out, v.position.z);
      PutFloat(out, v.u);
      PutFloat(out, v.v);
    }
    for (Vec3 n : sub.normals) {
      PutFloat(out, n.x);
      PutFloat(out, n.y);
      PutFloat(out, n.z);
    }
    for (const MeshFileSource::Triangle& t : sub.triangles) {
      for (int32_t v : t.vertex) PutInt(out, v);
      for (int32_t n : t.normal) PutInt(out, n);
    }
  }
  for (const MeshMaterial& m : source.materials) {
    // The fourth colour fills the 16 bytes that ReadMaterial skips.
    for (Vec4 c : {m.diffuse, m.ambient, m.specular, Vec4{0, 0, 0, 0}}) {
      PutFloat(out, c.x);
      PutFloat(out, c.y);
      PutFloat(out, c.z);
      PutFloat(out, c.w);
    }
    PutFloat(out, m.power);
    PutFloat(out, m.extra);
    PutName(out, m.textureFile);
    PutName(out, m.alphaFile);
  }
  return out;
}

BoundingSphere SphereAround(const std::vector<Vec3>& points) {
  BoundingSphere s;
  if (points.empty()) return s;
  Vec3 sum;
  for (Vec3 p : points) sum += p;
  s.centre = sum * (1.0f / static_cast<float>(points.size()));
  for (Vec3 p : points) s.radius = std::max(s.radius, Length(p - s.centre));
  return s;
}
