// The shipped water shader on the CPU interpreter: the register contract the
// water pass relies on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "render/vs_assembler.h"
#include "support/vs_interpreter.h"

namespace {

// Fixes which registers the shader reads and writes: position in v0, texture pairs in v2 and v3,
// the matrix rows in c0 to c3 and the slide in c9.
TEST(WaterShader, TransformsByC0ToC3AndSlidesTexturePairZeroByC9) {
  const char* dist = std::getenv("GAME_DIST_DIR");
  ASSERT_NE(dist, nullptr);
  VsProgram program;
  std::string errors;
  ASSERT_TRUE(AssembleVertexShaderFromFile(std::string(dist) + "/scripts/shaders/water.nvv",
                                           program, errors))
      << errors;

  Mat4 m = Translation(1, 2, 3) * RotationY(0.5f) * PerspectiveFovLH(1.0f, 1.5f, 1, 100);
  Vec4 c[kVsConstantCount] = {};
  // Each constant register takes one row of m, the translation row last in c3; loading columns
  // instead would transpose the transform.
  for (int r = 0; r < 4; ++r) c[r] = {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]};
  c[9] = {0.25f, -0.5f, 0, 0};
  Vec4 v[kVsInputCount] = {};
  v[0] = {3, 4, 5, 1};
  v[1] = {0, 1, 0, 1};
  v[2] = {7, 8, 0, 1};
  v[3] = {0.1f, 0.9f, 0, 1};
  VsOutputs out = RunVertexShader(program, v, c);
  Vec4 want = Transform({3, 4, 5}, m);
  EXPECT_NEAR(out.oPos.x, want.x, 1e-4);
  EXPECT_NEAR(out.oPos.y, want.y, 1e-4);
  EXPECT_NEAR(out.oPos.z, want.z, 1e-4);
  EXPECT_NEAR(out.oPos.w, want.w, 1e-4);
  // Pair zero is v2 plus c9: 7 + 0.25 and 8 - 0.5. Pair one must come out as v3 went in.
  EXPECT_FLOAT_EQ(out.oT[0].x, 7.25f);
  EXPECT_FLOAT_EQ(out.oT[0].y, 7.5f);
  EXPECT_FLOAT_EQ(out.oT[1].x, 0.1f);
  EXPECT_FLOAT_EQ(out.oT[1].y, 0.9f);
  EXPECT_FLOAT_EQ(out.oD0.w, 1);

  // A position given without w still transforms as a point.
  v[0].w = 0;
  // The translation adds to oPos.w through c3, so a shader that scaled c3 by the input w of 0
  // would miss want.w.
  out = RunVertexShader(program, v, c);
  EXPECT_NEAR(out.oPos.w, want.w, 1e-4);
}

}  // namespace
