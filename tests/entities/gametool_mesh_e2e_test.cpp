// gametool mesh import, mesh and anim as an artist runs them.
#include <gtest/gtest.h>

#include "support/mesh_writer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

TEST(GametoolMesh, ImportsAnObjAndPrintsIt) {
  // The working directory is bin/, so what is written under bin/ here is named without a folder on
  // the command line.
  TempGameDir dir;
  // A quad (to be triangulated) in one material, a triangle in another.
  dir.Write("bin/crate.obj",
            "mtllib crate.mtl\n"
            "v 0 0 0\nv 2 0 0\nv 2 3 0\nv 0 3 0\nv 0 0 4\n"
            "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
            "vn 0 0 -1\n"
            "usemtl wood\nf 1/1/1 2/2/1 3/3/1 4/4/1\n"
            "usemtl paint\nf 1/1/1 5/2/1 2/3/1\n");
  dir.Write("bin/crate.mtl",
            "newmtl wood\nKd 1 1 1\nmap_Kd maps\\wood.png\nmap_d wood_a.png\n"
            "newmtl paint\nKd 1 0 0\n");
  std::string tool = DistProgram("gametool");
  ProgramResult imported = RunProgram(tool, {"mesh", "import", "crate.obj", "crate.s3d"});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;

  ProgramResult shown = RunProgram(tool, {"mesh", "crate.s3d"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_NE(shown.out.find("submeshes 2\n"), std::string::npos) << shown.out;
  // The quad splits into two triangles and the face in paint adds one: 2 + 1 = 3.
  EXPECT_NE(shown.out.find("triangles 3\n"), std::string::npos) << shown.out;
  // Left-handed: the file's +z becomes -z.
  EXPECT_NE(shown.out.find("box 0 0 -4 2 3 0\n"), std::string::npos) << shown.out;
  // The radius is measured from the origin, not from the middle of the box. The vertex (0, 0, 4)
  // is farthest at 4, while (2, 3, 0) lies at about 3.6.
  EXPECT_NE(shown.out.find("radius 4\n"), std::string::npos) << shown.out;
  // The material file says maps\wood.png. The import drops that folder, because textures are
  // looked up beside the mesh.
  EXPECT_NE(shown.out.find("texture wood.png alpha wood_a.png\n"), std::string::npos) << shown.out;

  // The --texture option replaces the names from the material file, so wood.png must be gone from
  // the second mesh as well as skin.bmp being present.
  ProgramResult retextured =
      RunProgram(tool, {"mesh", "import", "crate.obj", "skin.s3d", "--texture", "skin.bmp"});
  ASSERT_EQ(retextured.exitCode, 0) << retextured.err;
  shown = RunProgram(tool, {"mesh", "skin.s3d"});
  EXPECT_EQ(shown.out.find("wood.png"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("texture skin.bmp"), std::string::npos) << shown.out;
}

TEST(GametoolMesh, BrokenFilesSayWhy) {
  TempGameDir dir;
  // The sub-mesh asks for material 3 while the source has no materials, hence "material 3 of 0"
  // below.
  MeshFileSource source = mesh_fixture::OneSubMesh(mesh_fixture::Box({0, 0, 0}, {1, 1, 1}, 3));
  mesh_fixture::WriteMesh("bad.s3d", source);
  std::string tool = DistProgram("gametool");
  ProgramResult bad = RunProgram(tool, {"mesh", "bad.s3d"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("material 3 of 0"), std::string::npos) << bad.err;
  // A mesh that fails to read prints nothing on standard output, so a script never takes half a
  // listing for a result.
  EXPECT_EQ(bad.out, "");
  ProgramResult missing = RunProgram(tool, {"mesh", "import", "none.obj", "out.s3d"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("none.obj"), std::string::npos);
}

TEST(GametoolAnim, PrintsOneLinePerKeyframe) {
  TempGameDir dir;
  // The fourth field is stored in thousandths: 250 is printed as 0.25.
  mesh_fixture::WriteAnimationList("anim.3da", {{"idle", "..\\art\\idle.s3d", "run1", "250"},
                                                {"run1", "..\\art\\run.s3d", "idle", "0"}});
  ProgramResult r = RunProgram(DistProgram("gametool"), {"anim", "anim.3da"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "idle ..\\art\\idle.s3d run1 0.25\nrun1 ..\\art\\run.s3d idle 0\n");
  EXPECT_EQ(RunProgram(DistProgram("gametool"), {"anim", "none.3da"}).exitCode, 1);
}

}  // namespace
