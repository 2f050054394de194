// The keyframe vertex shader shipped with the game, run on the CPU interpreter:
// the register contract that AnimatedModel::Draw and the weather rely on.
#include <gtest/gtest.h>

#include "entities_scene.h"
#include "render/vs_assembler.h"
#include "support/vs_interpreter.h"

namespace {

class KeyframeShader : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string errors;
    ASSERT_TRUE(AssembleVertexShader(entities_test::ShippedShaderText(), program, errors)) << errors;
    // The weather's values.
    SetConstant(4, {0, -0.99503719f, -0.09950372f, 1});
    SetConstant(10, {1, 0.8f, 0.6f, 1});
    SetConstant(11, {1, 1, 1, 1});
    SetConstant(12, {0, 0.5f, 1, 1});
  }
  void SetConstant(int i, Vec4 v) { constants[i] = v; }
  void SetMatrix(int first, const Mat4& m) {
    for (int r = 0; r < 4; ++r) constants[first + r] = {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]};
  }
  VsOutputs Run(Vec3 posA, Vec3 normalA, Vec3 posB, Vec3 normalB, float t) {
    SetConstant(9, {t, 1 - t, 0, 0});
    Vec4 inputs[kVsInputCount];
    inputs[0] = {posA.x, posA.y, posA.z, 1};
    inputs[1] = {normalA.x, normalA.y, normalA.z, 0};
    inputs[2] = {0.25f, 0.75f, 0, 1};
    inputs[3] = {posB.x, posB.y, posB.z, 1};
    inputs[4] = {normalB.x, normalB.y, normalB.z, 0};
    inputs[5] = {0.5f, 0.5f, 0, 1};
    return RunVertexShader(program, inputs, constants);
  }

  VsProgram program;
  Vec4 constants[kVsConstantCount];
};

TEST_F(KeyframeShader, BlendsThePosesAndTransformsByTheRowsAsStored) {
  Mat4 world = RotationY(0.7f) * Translation(3, -2, 5);
  Mat4 viewProj = LookAtLH({0, 5, -20}, {0, 0, 0}, {0, 1, 0}) * PerspectiveFovLH(1.0f, 1.333f, 1, 500);
  Mat4 wvp = world * viewProj;
  SetMatrix(0, wvp);
  Mat4 inverse;
  ASSERT_TRUE(Inverse(world, inverse));
  SetMatrix(5, inverse);
  for (float t : {0.0f, 0.25f, 1.0f}) {
    Vec3 a{1, 2, 3}, b{-3, 6, 1};
    VsOutputs out = Run(a, {0, 1, 0}, b, {0, 1, 0}, t);
    Vec4 expected = Transform(a * (1 - t) + b * t, wvp);
    EXPECT_NEAR(out.oPos.x, expected.x, 1e-4) << t;
    EXPECT_NEAR(out.oPos.y, expected.y, 1e-4) << t;
    EXPECT_NEAR(out.oPos.z, expected.z, 1e-4) << t;
    EXPECT_NEAR(out.oPos.w, expected.w, 1e-4) << t;
    EXPECT_FLOAT_EQ(out.oT[0].x, 0.25f) << "texture coordinates of stream 0";
    EXPECT_FLOAT_EQ(out.oT[0].y, 0.75f);
  }
}

TEST_F(KeyframeShader, LightsTheBlendedWorldNormalWithTheSun) {
  // The world turns the model upside down: its -y normal faces the sky.
  Mat4 world = RotationX(3.14159265f);
  SetMatrix(0, world);
  Mat4 inverse;
  ASSERT_TRUE(Inverse(world, inverse));
  SetMatrix(5, inverse);
  // Facing the sun: half the sun colour (scaled by the cosine) plus half ambient.
  VsOutputs lit = Run({0, 0, 0}, {0, -1, 0}, {0, 0, 0}, {0, -1, 0}, 0.5f);
  float cosine = 0.99503719f;
  EXPECT_NEAR(lit.oD0.x, 0.5f + 0.5f * cosine * 1.0f, 1e-4);
  EXPECT_NEAR(lit.oD0.y, 0.5f + 0.5f * cosine * 0.8f, 1e-4);
  EXPECT_NEAR(lit.oD0.z, 0.5f + 0.5f * cosine * 0.6f, 1e-4);
  EXPECT_FLOAT_EQ(lit.oD0.w, 1);
  // Facing away: the ambient half only.
  VsOutputs dark = Run({0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}, 0.5f);
  EXPECT_NEAR(dark.oD0.x, 0.5f, 1e-4);
  // Normals of the two poses are blended before lighting: half-way between
  // up and sideways, then normalised.
  VsOutputs between = Run({0, 0, 0}, {0, -1, 0}, {0, 0, 0}, {1, 0, 0}, 0.5f);
  Vec3 n = Normalize(TransformNormal(Normalize({0.5f, -0.5f, 0}), world));
  float c = std::max(0.0f, -Dot(n, {0, -0.99503719f, -0.09950372f}));
  EXPECT_NEAR(between.oD0.x, 0.5f + 0.5f * c, 1e-4);
}

}  // namespace
