/*
 * Writes mesh and texture files into a temporary game directory, loads them through the mesh
 * manager of a test scene and examines the meshes it hands out. Acquire turns a path into a slot
 * number and Get turns that number into a mesh, so most tests go through both. The rest covers
 * what a loaded mesh does: segment tests in model and world space, visibility by spheres, and
 * drawing, where parts with an alpha map wait in the device's transparent queue. Device, manager
 * and directory belong to the scene, which is new for each test, so slots count from 0 again.
 */
#include "entities/mesh.h"

#include <gtest/gtest.h>

#include <cstring>

#include "entities/mesh_manager.h"
#include "entities_scene.h"
#include "files/image_write.h"
#include "support/mesh_writer.h"

namespace {

using mesh_fixture::Box;
using mesh_fixture::Material;
using mesh_fixture::OneSubMesh;
using mesh_fixture::Quad;
using mesh_fixture::WriteBytes;
using mesh_fixture::WriteMesh;

class MeshTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can use the device without
  // checking it.
  void SetUp() override { ASSERT_TRUE(scene.created); }

  // A 4 by 4 picture with four bytes a pixel, all of them 200. The tests look at file names and
  // alpha, not at the colours.
  void WriteTexture(const std::string& path) {
    Image image;
    image.width = image.height = 4;
    image.pixels.assign(4 * 4 * 4, 200);
    ASSERT_TRUE(WriteImage(path, image));
  }

  entities_test::Scene scene;
};

TEST_F(MeshTest, LoadFillsBuffersBoundsAndTexturesBesideTheMesh) {
  WriteTexture("..\\art\\crate.bmp");
  WriteTexture("..\\art\\crate_a.bmp");
  MeshFileSource source;
  // The quad has no material. Its z of 5 is beyond the box, so the bounds must take in both
  // sub-meshes.
  source.subMeshes = {Box({1, 1, 1}, {2, 3, 4}, 0), Quad(0, 0, 1, 1, 5, -1)};
  source.materials = {Material("crate.bmp", "crate_a.bmp")};
  WriteMesh("..\\art\\crate.s3d", source);

  int slot = scene.meshes.Acquire("..\\art\\crate.s3d", true);
  ASSERT_EQ(slot, 0);
  Mesh* mesh = scene.meshes.Get(slot);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->Path(), "..\\art\\crate.s3d");
  ASSERT_EQ(mesh->SubMeshCount(), 2);
  EXPECT_EQ(mesh->Box().min, (Vec3{0, 0, 0}));
  EXPECT_EQ(mesh->Box().max, (Vec3{2, 3, 5}));
  // The box corner (2, 3, 4) lies about 5.39 from the origin and the quad's farthest corner (1, 1,
  // 5) about 5.20, so the largest z does not decide the radius.
  EXPECT_FLOAT_EQ(mesh->Radius(), Length({2, 3, 4}));

  Mesh::SubMesh& box = mesh->GetSubMesh(0);
  EXPECT_EQ(box.vertexCount, 8);
  EXPECT_EQ(box.triangleCount, 12);
  EXPECT_EQ(box.vertices.Fvf(), kFvfMeshVertex);
  // Eight floats of four bytes: position, normal and one pair of texture coordinates.
  EXPECT_EQ(box.vertices.Stride(), 32);
  EXPECT_EQ(box.indices.IndexCount(), 36);
  const auto* vertices = static_cast<const MeshVertex*>(box.vertices.Lock());
  ASSERT_NE(vertices, nullptr);
  EXPECT_EQ(vertices[7].position, (Vec3{2, 3, 4}));
  EXPECT_EQ(vertices[7].normal, (Vec3{0, 0, 1}));
  box.vertices.Unlock();
  const uint16_t* indices = box.indices.Lock();
  ASSERT_NE(indices, nullptr);
  EXPECT_EQ(indices[0], 0);
  EXPECT_EQ(indices[1], 4);
  EXPECT_EQ(indices[2], 6);
  box.indices.Unlock();

  ASSERT_EQ(mesh->Materials().size(), 1u);
  int texture = mesh->Materials()[0].texture;
  ASSERT_GE(texture, 0);
  // The material holds just "crate.bmp"; the folder of the mesh was put in front of it.
  EXPECT_EQ(scene.device.Textures().Get(texture)->fileName, "..\\art\\crate.bmp");
  EXPECT_TRUE(scene.device.Textures().HasAlpha(texture));
  // -1 stands for no texture, here because the quad has no material.
  EXPECT_EQ(mesh->TextureOf(mesh->GetSubMesh(1)), -1);
}

TEST_F(MeshTest, TextureNamesStayAsGivenForAMeshWithoutFolder) {
  // The working directory is bin/: a mesh named without a folder lies there.
  WriteTexture("plain.bmp");
  MeshFileSource source = OneSubMesh(Box({0, 0, 0}, {1, 1, 1}, 0));
  source.materials = {Material("plain.bmp")};
  WriteMesh("plain.s3d", source);
  Mesh* mesh = scene.meshes.Get(scene.meshes.Acquire("plain.s3d", true));
  ASSERT_NE(mesh, nullptr);
  int texture = mesh->Materials()[0].texture;
  ASSERT_GE(texture, 0);
  EXPECT_EQ(scene.device.Textures().Get(texture)->fileName, "plain.bmp");
  EXPECT_FALSE(scene.device.Textures().HasAlpha(texture));
}

TEST_F(MeshTest, ManagerSharesMeshesAndKeepsLongPathsWhole) {
  MeshFileSource source = OneSubMesh(Box({0, 0, 0}, {1, 1, 1}));
  // The folder part alone is 78 characters long, so the two paths first differ after that. Keys
  // cut to a fixed 63 characters would make them one mesh.
  std::string folder = "..\\art\\" + std::string(70, 'f') + "\\";
  WriteMesh(folder + "first.s3d", source);
  WriteMesh(folder + "second.s3d", source);
  int first = scene.meshes.Acquire(folder + "first.s3d", true);
  int second = scene.meshes.Acquire(folder + "second.s3d", true);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1) << "paths alike in their first 63 characters are two meshes";
  // Letter case does not count: the same file in capitals gives the slot already taken, not a new
  // one.
  EXPECT_EQ(scene.meshes.Acquire(folder + "FIRST.S3D", true), first);
  EXPECT_EQ(scene.meshes.Find("..\\Art\\" + std::string(70, 'F') + "\\second.s3d"), second);
  EXPECT_EQ(scene.meshes.Find("..\\art\\other.s3d"), -1);
  EXPECT_EQ(scene.meshes.Get(-1), nullptr);
  // Slots 0 and 1 are filled, so 2 is the first empty one. Like a number out of range, it gives
  // null.
  EXPECT_EQ(scene.meshes.Get(2), nullptr);
  EXPECT_EQ(scene.meshes.Get(256), nullptr);
  // Clearing drops the meshes and their paths, so neither an old slot number nor a path finds
  // anything afterwards.
  scene.meshes.Clear();
  EXPECT_EQ(scene.meshes.Get(first), nullptr);
  EXPECT_EQ(scene.meshes.Find(folder + "first.s3d"), -1);
}

TEST_F(MeshTest, FilesThatFailTakeNoSlot) {
  MeshFileSource source = OneSubMesh(Box({0, 0, 0}, {1, 1, 1}));
  std::string bytes = EncodeMeshFile(source);
  // Overwrites the first vertex index of triangle 0. The box has 8 vertices, so 99 is out of
  // range.
  mesh_fixture::PatchInt32(bytes, mesh_fixture::FirstTrianglesOffset(source), 99);
  WriteBytes("..\\art\\broken.s3d", bytes);
  // Only the four bytes of the magic differ from the encoded mesh.
  WriteBytes("..\\art\\wrong.s3d", "S3D2" + bytes.substr(4));
  testing::internal::CaptureStderr();
  EXPECT_EQ(scene.meshes.Acquire("..\\art\\missing.s3d", true), -1);
  EXPECT_EQ(scene.meshes.Acquire("..\\art\\broken.s3d", true), -1);
  EXPECT_EQ(scene.meshes.Acquire("..\\art\\wrong.s3d", true), -1);
  // Each failure writes one line with the path and the reason, in the order of the calls.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Mesh ..\\art\\missing.s3d: cannot be read\n"
            "Mesh ..\\art\\broken.s3d: sub-mesh 0: triangle 0 names vertex 99 of 8\n"
            "Mesh ..\\art\\wrong.s3d: not an S3D1 mesh file\n");
  EXPECT_EQ(scene.meshes.Get(0), nullptr);
  WriteMesh("..\\art\\good.s3d", source);
  // The three failures used up no slot, so the first good mesh still gets slot 0.
  EXPECT_EQ(scene.meshes.Acquire("..\\art\\good.s3d", true), 0);
}

TEST_F(MeshTest, AllSlotsTaken) {
  WriteMesh("..\\art\\m.s3d", OneSubMesh(Box({0, 0, 0}, {1, 1, 1})));
  // The resolver ignores letter case, the manager's keys do not need to: the
  // same file under many spellings is many paths only if they differ beyond
  // case, so use a path with a growing run of ".\".
  std::string prefix = "..\\art\\";
  // Each round adds one more ".\", which leads to the same file but makes a new key, so a single
  // file on disk fills the whole table.
  for (int i = 0; i < MeshManager::kSlotCount; ++i) {
    ASSERT_EQ(scene.meshes.Acquire(prefix + "m.s3d", true), i);
    prefix += ".\\";
  }
  // This spelling is new as well. With no slot left, the result is -1 and no mesh is pushed out.
  EXPECT_EQ(scene.meshes.Acquire(prefix + "m.s3d", true), -1);
}

TEST_F(MeshTest, SegmentTestFindsTheNearerTriangle) {
  // Two quads across the z axis; the segment runs along +z from z = -10.
  MeshFileSource source;
  // The farther quad comes first, so a test that stopped at the first hit would report z = 8
  // instead of 3.
  source.subMeshes = {Quad(-1, -1, 1, 1, 8), Quad(-1, -1, 1, 1, 3)};
  WriteMesh("..\\art\\walls.s3d", source);
  const Mesh* mesh = scene.meshes.Get(scene.meshes.Acquire("..\\art\\walls.s3d", true));
  ASSERT_NE(mesh, nullptr);

  HitRecord hit;
  ASSERT_TRUE(mesh->SegmentTest(Mat4{}, {0.5f, 0.25f, -10}, {0.5f, 0.25f, 20}, hit));
  // From z = -10 to the quad at z = 3.
  EXPECT_FLOAT_EQ(hit.distance, 13);
  EXPECT_NEAR(hit.point.x, 0.5f, 1e-5);
  EXPECT_NEAR(hit.point.y, 0.25f, 1e-5);
  EXPECT_NEAR(hit.point.z, 3, 1e-5);
  EXPECT_NEAR(hit.normal.z, -1, 1e-5);
  // The record keeps the whole segment, end minus start, not a unit direction: 20 - (-10) = 30.
  EXPECT_EQ(hit.segment, (Vec3{0, 0, 30}));

  // Stopping short of the first quad, or starting past both, hits nothing.
  EXPECT_FALSE(mesh->SegmentTest(Mat4{}, {0, 0, -10}, {0, 0, 2.9f}, hit));
  // Both quads lie behind this start. A test of the endless line would still find them.
  EXPECT_FALSE(mesh->SegmentTest(Mat4{}, {0, 0, 9}, {0, 0, 20}, hit));
  EXPECT_FALSE(mesh->SegmentTest(Mat4{}, {5, 0, -10}, {5, 0, 20}, hit)) << "beside the quads";
  EXPECT_FALSE(mesh->SegmentTest(Mat4{}, {0, 0, 3}, {0, 0, 3}, hit)) << "a segment of no length";
  // Reaching exactly the first quad counts.
  EXPECT_TRUE(mesh->SegmentTest(Mat4{}, {0, 0, -10}, {0, 0, 3}, hit));
}

TEST_F(MeshTest, SegmentTestWorksInTheWorldOfThePlacement) {
  WriteMesh("..\\art\\wall.s3d", OneSubMesh(Quad(-1, 0, 1, 2, 0)));
  const Mesh* mesh = scene.meshes.Get(scene.meshes.Acquire("..\\art\\wall.s3d", true));
  ASSERT_NE(mesh, nullptr);
  // Turned a quarter to the right and moved: the wall now faces -x at x = 10.
  Placement placement;
  placement.position = {10, 5, 0};
  placement.yaw = 1.5707964f;
  // The quarter turn takes the wall's normal from -z to -x and its width from x to z. In the world
  // it spans y 5 to 7 and z -1 to 1 at x = 10.
  Mat4 world = PlacementMatrix(placement);
  HitRecord hit;
  ASSERT_TRUE(mesh->SegmentTest(world, {0, 6, 0.5f}, {20, 6, 0.5f}, hit));
  EXPECT_NEAR(hit.point.x, 10, 1e-4);
  EXPECT_NEAR(hit.point.y, 6, 1e-4);
  EXPECT_NEAR(hit.point.z, 0.5f, 1e-4);
  EXPECT_NEAR(hit.normal.x, -1, 1e-4);
  EXPECT_NEAR(hit.distance, 10, 1e-4);
  // z = 3 is outside the wall's -1 to 1, though the height still fits.
  EXPECT_FALSE(mesh->SegmentTest(world, {0, 6, 3}, {20, 6, 3}, hit)) << "past the wall's edge";
}

TEST_F(MeshTest, IsVisibleTestsTheSubMeshSpheresAtThePosition) {
  WriteMesh("..\\art\\ball.s3d", OneSubMesh(Box({-1, -1, -1}, {1, 1, 1})));
  const Mesh* mesh = scene.meshes.Get(scene.meshes.Acquire("..\\art\\ball.s3d", true));
  ASSERT_NE(mesh, nullptr);
  // The eye stands at z = -10 and looks along +z. The ball's sphere has a radius of about 1.73, so
  // at z = -30 it is wholly behind the eye.
  scene.device.SetViewTransform(LookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}), true);
  EXPECT_TRUE(mesh->IsVisible(scene.device, {0, 0, 0}));
  EXPECT_FALSE(mesh->IsVisible(scene.device, {0, 0, -30})) << "behind the eye";
  EXPECT_FALSE(mesh->IsVisible(scene.device, {500, 0, 0}));
}

TEST_F(MeshTest, DrawStaticQueuesOnlyTexturesWithAlphaMaps) {
  WriteTexture("..\\art\\leaf.bmp");
  WriteTexture("..\\art\\leaf_a.bmp");
  WriteTexture("..\\art\\bark.bmp");
  MeshFileSource source;
  // Two boxes of 12 triangles and a quad of 2, 26 in all: one part with an alpha map, one with a
  // plain texture and one without any.
  source.subMeshes = {Box({0, 0, 0}, {1, 1, 1}, 0), Box({0, 0, 0}, {1, 1, 1}, 1),
                      Quad(0, 0, 1, 1, 0, -1)};
  source.materials = {Material("leaf.bmp", "leaf_a.bmp"), Material("bark.bmp")};
  WriteMesh("..\\art\\tree.s3d", source);
  Mesh* mesh = scene.meshes.Get(scene.meshes.Acquire("..\\art\\tree.s3d", true));
  ASSERT_NE(mesh, nullptr);

  Vec3 eye{0, 0, -10};
  Placement object;
  object.position = {0, 0, 20};
  // The polygon count keeps running, so the test compares differences.
  int before = scene.device.PolygonCount();
  mesh->DrawStatic(scene.device, &eye, &object, false);
  EXPECT_EQ(scene.device.PolygonCount() - before, 12 + 2) << "bark and the untextured quad";
  ASSERT_EQ(scene.device.TransparentQueue().size(), 1u);
  // Measured from the eye at z = -10 to the object's position at z = 20, not to the middle of the
  // sub-mesh.
  EXPECT_FLOAT_EQ(scene.device.TransparentQueue().front().distance, 30);
  // The queue points at the mesh's own vertex buffer, so the mesh has to stay loaded until the
  // queue is drawn.
  EXPECT_EQ(scene.device.TransparentQueue().front().vertices, &mesh->GetSubMesh(0).vertices);
  // Drawing empties the queue. The count is taken again after it, so the 12 leaf triangles do not
  // enter the next difference.
  scene.device.DrawTransparentQueue();

  before = scene.device.PolygonCount();
  mesh->DrawStatic(scene.device, &eye, &object, true);
  // Without an eye and an object there is no distance to sort by, so the leaf is drawn at once, as
  // it is with the last argument true.
  mesh->DrawStatic(scene.device, nullptr, nullptr, false);
  EXPECT_EQ(scene.device.PolygonCount() - before, 2 * 26);
  EXPECT_TRUE(scene.device.TransparentQueue().empty());
}

TEST_F(MeshTest, InitAssemblesTheShippedShaderAndReportsErrors) {
  EXPECT_TRUE(scene.meshes.Init());
  EXPECT_NE(scene.meshes.VertexShader(), nullptr);

  // Replaces the shipped shader with one whose second line names a register that does not exist.
  scene.dir.Write("scripts/shaders/keyframelinear.nvv", "vs.1.1\nmov oPos, q7\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(scene.meshes.Init());
  std::string err = testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // output begins with the heading.
  EXPECT_EQ(err.rfind("Failed to assemble the vertex shader, errors:\n", 0), 0u) << err;
  EXPECT_NE(err.find("line 2"), std::string::npos) << err;
  // The first Init had succeeded. A failed one must not leave that older shader in place.
  EXPECT_EQ(scene.meshes.VertexShader(), nullptr);
}

}  // namespace
