// A two-keyframe model drawn half-way through its morph on OpenGL: the quad
// must stand where neither keyframe has it.
#include <gtest/gtest.h>

#include "entities/animated_model.h"
#include "entities/mesh_manager.h"
#include "entities_scene.h"
#include "support/mesh_writer.h"

namespace {

using mesh_fixture::OneSubMesh;
using mesh_fixture::Quad;
using mesh_fixture::WriteAnimationList;
using mesh_fixture::WriteMesh;

constexpr int kSize = 64;

int Brightness(const Image& image, int x, int y) {
  const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
  return (p[0] + p[1] + p[2]) / 3;
}

TEST(AnimatedModelGl, DrawsTheBlendedPose) {
  entities_test::Scene scene(RendererKind::OpenGl, kSize, kSize);
  ASSERT_TRUE(scene.created) << scene.device.ErrorText();
  ASSERT_TRUE(scene.meshes.Init());

  // The same quad, two units wide, left of the centre and right of it.
  WriteMesh("..\\art\\left.s3d", OneSubMesh(Quad(-4, -1, -2, 1, 0)));
  WriteMesh("..\\art\\right.s3d", OneSubMesh(Quad(2, -1, 4, 1, 0)));
  WriteAnimationList("..\\art\\slide.3da", {{"left", "..\\art\\left.s3d", "right", "1000"},
                                            {"right", "..\\art\\right.s3d", "left", "1000"}});
  AnimatedModel model;
  ASSERT_TRUE(model.Load(scene.device, scene.meshes, "..\\art\\slide.3da"));
  model.SetNext("right", 1.0f);
  model.Advance(0.5f);
  ASSERT_FLOAT_EQ(model.BlendFactor(), 0.5f);

  RenderBackend& backend = scene.device.Backend();
  // The weather's constants: sun from above and slightly behind, white.
  const float sun[4][4] = {{0, -0.99503719f, -0.09950372f, 1}, {1, 1, 1, 1}, {1, 1, 1, 1},
                           {0, 0.5f, 1, 1}};
  backend.SetVertexShaderConstant(4, sun[0], 1);
  backend.SetVertexShaderConstant(10, sun[1], 3);
  scene.device.SetViewTransform(LookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}), true);
  scene.device.SetClearColor(0, 0, 0);
  scene.device.Clear();
  model.Draw(scene.device, Mat4{});
  Image frame;
  ASSERT_TRUE(backend.CaptureBackBuffer(frame));
  scene.device.Present();
  ASSERT_EQ(frame.width, kSize);

  // At distance 10 the view is 2 tan(30 degrees) 10 = 11.5 units across.
  auto column = [](float x) { return int(kSize / 2 + x / 11.547f * kSize); };
  EXPECT_GT(Brightness(frame, column(0), kSize / 2), 60) << "the blended quad covers the centre";
  EXPECT_LT(Brightness(frame, column(-3), kSize / 2), 10) << "where the first keyframe lies";
  EXPECT_LT(Brightness(frame, column(3), kSize / 2), 10) << "where the second keyframe lies";
  EXPECT_LT(Brightness(frame, kSize / 2, column(-2)), 10) << "below the quad";
  EXPECT_EQ(scene.device.PolygonCount(), 0) << "present resets the counter";
}

}  // namespace
