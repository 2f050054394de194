/*
 * Encodes small meshes in memory, reads them back with ReadMeshFile and compares the result with
 * what went in. The good files check the fields together with the values the reader derives:
 * spheres, bounding box, radius and collision triangles. The broken files start from one valid
 * encoding, which a table of small functions damages in one place at a time. For each of them the
 * reader must return false, give the expected reason and leave no sub-meshes behind.
 */
#include "entities/mesh_file.h"

#include <gtest/gtest.h>

#include "support/mesh_writer.h"

namespace {

using mesh_fixture::Box;
using mesh_fixture::Material;
using mesh_fixture::OneSubMesh;
using mesh_fixture::PatchInt32;
using mesh_fixture::Quad;

// A box that uses the second material and a quad whose material index is negative. The quad spans
// x -5 to -3 and y 0 to 2 at z = 1, so it sets the lower x bound of the mesh and the box sets the
// upper bounds.
MeshFileSource TwoSubMeshes() {
  MeshFileSource source;
  source.subMeshes.push_back(Box({1, 2, 3}, {4, 6, 8}, 1));
  source.subMeshes.push_back(Quad(-5, 0, -3, 2, 1, -7));
  MeshMaterial plain = Material("plain.bmp");
  MeshMaterial leaf = Material("leaf.png", "leaf_a.png");
  // The components all differ, so a reader that swaps two fields or shifts by one float is caught.
  leaf.diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
  leaf.ambient = {0.5f, 0.6f, 0.7f, 0.8f};
  leaf.specular = {0.9f, 1.0f, 1.1f, 1.2f};
  leaf.power = 12;
  leaf.extra = 3.5f;
  source.materials = {plain, leaf};
  return source;
}

TEST(MeshFile, ReadsEveryField) {
  MeshFileData mesh;
  std::string error;
  ASSERT_TRUE(ReadMeshFile(EncodeMeshFile(TwoSubMeshes()), mesh, error)) << error;
  ASSERT_EQ(mesh.subMeshes.size(), 2u);
  ASSERT_EQ(mesh.collision.size(), 2u);

  const MeshFileSubMesh& box = mesh.subMeshes[0];
  EXPECT_EQ(box.vertices.size(), 8u);
  EXPECT_EQ(box.indices.size(), 36u);
  EXPECT_EQ(box.material, 1);
  // Corner 7 is (4, 6, 8); the last triangle naming it is on the +z face.
  EXPECT_EQ(box.vertices[7].position, (Vec3{4, 6, 8}));
  EXPECT_EQ(box.vertices[7].normal, (Vec3{0, 0, 1}));
  // The centre is the middle of the box, (1 + 4) / 2 = 2.5 along x, and the radius is half its
  // diagonal, reaching the corners.
  EXPECT_FLOAT_EQ(box.sphere.centre.x, 2.5f);
  EXPECT_FLOAT_EQ(box.sphere.centre.y, 4);
  EXPECT_FLOAT_EQ(box.sphere.centre.z, 5.5f);
  EXPECT_FLOAT_EQ(box.sphere.radius, Length({1.5f, 2, 2.5f}));
  // Collision geometry is not indexed: 12 triangles with 3 vertices each make 36, where the drawn
  // mesh shares 8.
  EXPECT_EQ(mesh.collision[0].vertices.size(), 36u);

  const MeshFileSubMesh& quad = mesh.subMeshes[1];
  // The file holds -7 here. The reader turns it into -1, so later code has a single value to test
  // for.
  EXPECT_EQ(quad.material, -1) << "a negative material index means none";
  EXPECT_FLOAT_EQ(quad.vertices[1].u, 0);
  EXPECT_FLOAT_EQ(quad.vertices[3].u, 1);
  EXPECT_FLOAT_EQ(quad.vertices[3].v, 1);
  EXPECT_EQ(quad.vertices[0].normal, (Vec3{0, 0, -1}));
  // Collision centre: mean of the triangle vertices (corners 0 and 2 twice).
  EXPECT_FLOAT_EQ(mesh.collision[1].sphere.centre.x, -4);
  // Along y the six vertices are 0 and 2 three times each, so the mean is 6 / 6 = 1.
  EXPECT_FLOAT_EQ(mesh.collision[1].sphere.centre.y, 1);

  // The smallest z of any vertex is 1, yet the box starts at 0 because it is grown from the
  // origin.
  EXPECT_EQ(mesh.box.min, (Vec3{-5, 0, 0}));
  EXPECT_EQ(mesh.box.max, (Vec3{4, 6, 8}));
  // Distance from the origin to the farthest vertex, the box corner (4, 6, 8).
  EXPECT_FLOAT_EQ(mesh.radius, Length({4, 6, 8}));

  ASSERT_EQ(mesh.materials.size(), 2u);
  const MeshMaterial& leaf = mesh.materials[1];
  EXPECT_FLOAT_EQ(leaf.diffuse.w, 0.4f);
  EXPECT_FLOAT_EQ(leaf.ambient.x, 0.5f);
  EXPECT_FLOAT_EQ(leaf.specular.z, 1.1f);
  EXPECT_FLOAT_EQ(leaf.power, 12);
  EXPECT_FLOAT_EQ(leaf.extra, 3.5f);
  EXPECT_EQ(leaf.textureFile, "leaf.png");
  EXPECT_EQ(leaf.alphaFile, "leaf_a.png");
  EXPECT_EQ(mesh.materials[0].alphaFile, "");
}

// The vertices start at (2, 3, 4). A box built from them alone would have that as its minimum
// instead of zero.
TEST(MeshFile, BoxAlwaysContainsTheOrigin) {
  MeshFileData mesh;
  std::string error;
  ASSERT_TRUE(ReadMeshFile(EncodeMeshFile(OneSubMesh(Box({2, 3, 4}, {5, 6, 7}))), mesh, error));
  EXPECT_EQ(mesh.box.min, (Vec3{0, 0, 0}));
  EXPECT_EQ(mesh.box.max, (Vec3{5, 6, 7}));
}

TEST(MeshFile, NameFieldWithoutTerminatorIsTakenWhole) {
  std::string bytes = EncodeMeshFile(TwoSubMeshes());
  // The last material fills the final 584 bytes of the file: 72 bytes of numbers, then two name
  // fields of 256 bytes. Adding 72 lands on the texture name.
  size_t textureField = bytes.size() - 584 + 72;
  for (size_t i = 0; i < kMeshNameFieldSize; ++i) bytes[textureField + i] = 'a';
  MeshFileData mesh;
  std::string error;
  ASSERT_TRUE(ReadMeshFile(bytes, mesh, error)) << error;
  EXPECT_EQ(mesh.materials[1].textureFile, std::string(256, 'a'));
  // Without a terminator the reader has to stop at the end of the field, or the alpha name would
  // run on into the texture name.
  EXPECT_EQ(mesh.materials[1].alphaFile, "leaf_a.png");
}

// The mangle function also gets the source, since the offset of the triangles depends on how many
// vertices and normals come before them.
struct BrokenFile {
  const char* what;
  void (*mangle)(std::string& bytes, const MeshFileSource& source);
  const char* reason;  // part of the error text
};

// The offsets and reasons below fit the mesh built in the test: one box with 8 vertices, 6 normals
// and 12 triangles, and one material. Changing that mesh means changing the numbers here.
const BrokenFile kBrokenFiles[] = {
    {"empty file", [](std::string& b, const MeshFileSource&) { b.clear(); }, "not an S3D1"},
    {"wrong magic", [](std::string& b, const MeshFileSource&) { b[3] = '2'; }, "not an S3D1"},
    {"header cut short", [](std::string& b, const MeshFileSource&) { b.resize(12); }, "not an S3D1"},
    {"negative sub-mesh count",
     [](std::string& b, const MeshFileSource&) { PatchInt32(b, mesh_fixture::kSubMeshCountOffset, -1); },
     "negative"},
    {"65 sub-meshes",
     [](std::string& b, const MeshFileSource&) { PatchInt32(b, mesh_fixture::kSubMeshCountOffset, 65); },
     "at most 64"},
    {"negative material count",
     [](std::string& b, const MeshFileSource&) { PatchInt32(b, mesh_fixture::kMaterialCountOffset, -2); },
     "negative"},
    {"material count beyond the file",
     [](std::string& b, const MeshFileSource&) {
       PatchInt32(b, mesh_fixture::kMaterialCountOffset, 1000000);
     },
     "exceed"},
    {"more sub-meshes than written",
     [](std::string& b, const MeshFileSource&) { PatchInt32(b, mesh_fixture::kSubMeshCountOffset, 2); },
     "sub-mesh 1"},
    {"negative vertex count",
     [](std::string& b, const MeshFileSource&) { PatchInt32(b, mesh_fixture::kFirstVertexCountOffset, -8); },
     "negative"},
    {"vertex count beyond the file",
     [](std::string& b, const MeshFileSource&) {
       // 60000 is within the reach of 16-bit indices, so it is the comparison with the file size
       // that has to reject it.
       PatchInt32(b, mesh_fixture::kFirstVertexCountOffset, 60000);
     },
     "exceed"},
    {"more vertices than 16-bit indices reach",
     [](std::string& b, const MeshFileSource&) {
       // This count breaks both limits. The expected text shows that the index limit is tested
       // before the file size.
       PatchInt32(b, mesh_fixture::kFirstVertexCountOffset, 0x7FFFFFFF);
     },
     "at most 65536"},
    {"normal count beyond the file",
     [](std::string& b, const MeshFileSource&) {
       // Multiplied by the size of a normal in 32 bits, this count would wrap and could seem to
       // fit.
       PatchInt32(b, mesh_fixture::kFirstNormalCountOffset, 0x7FFFFFFF);
     },
     "exceed"},
    {"negative triangle count",
     [](std::string& b, const MeshFileSource&) {
       PatchInt32(b, mesh_fixture::kFirstTriangleCountOffset, -1);
     },
     "negative"},
    {"triangle count beyond the file",
     [](std::string& b, const MeshFileSource&) {
       PatchInt32(b, mesh_fixture::kFirstTriangleCountOffset, 1000);
     },
     "exceed"},
    {"vertex index past the vertices",
     [](std::string& b, const MeshFileSource& s) {
       // A triangle is six 32-bit integers, three vertex indices and then three normal indices.
       // Offset 4 is the second vertex; 8 is the first value past the valid 0 to 7.
       PatchInt32(b, mesh_fixture::FirstTrianglesOffset(s) + 4, 8);
     },
     "names vertex 8 of 8"},
    {"negative vertex index",
     [](std::string& b, const MeshFileSource& s) {
       // Triangles take 24 bytes each, so this is the first vertex of triangle 11, the last of the
       // twelve. It shows that the check runs to the end of the list.
       PatchInt32(b, mesh_fixture::FirstTrianglesOffset(s) + 24 * 11, -1);
     },
     "triangle 11 names vertex -1"},
    {"normal index past the normals",
     [](std::string& b, const MeshFileSource& s) {
       // Offset 12 skips the three vertex indices and hits the first normal index.
       PatchInt32(b, mesh_fixture::FirstTrianglesOffset(s) + 12, 6);
     },
     "names normal 6 of 6"},
    {"material index past the materials",
     [](std::string& b, const MeshFileSource&) {
       PatchInt32(b, mesh_fixture::kFirstMaterialIndexOffset, 1);
     },
     "material 1 of 1"},
    {"materials cut short", [](std::string& b, const MeshFileSource&) { b.resize(b.size() - 1); },
     "inside the materials"},
};

TEST(MeshFile, RejectsEveryBrokenCountAndIndex) {
  MeshFileSource source = OneSubMesh(Box({-1, -1, -1}, {1, 1, 1}, 0));
  source.materials = {Material("crate.bmp")};
  for (const BrokenFile& broken : kBrokenFiles) {
    // Encoded anew for each case, so the damage of one does not carry over to the next.
    std::string bytes = EncodeMeshFile(source);
    broken.mangle(bytes, source);
    MeshFileData mesh;
    std::string error;
    EXPECT_FALSE(ReadMeshFile(bytes, mesh, error)) << broken.what;
    EXPECT_NE(error.find(broken.reason), std::string::npos) << broken.what << ": " << error;
    // This holds even when the damage lies in the materials, which follow the sub-meshes in the
    // file.
    EXPECT_TRUE(mesh.subMeshes.empty()) << broken.what;
  }
}

}  // namespace
