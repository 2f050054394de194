/*
 * Writes small box meshes and keyframe lists to disk, loads them as an AnimatedModel and checks
 * what comes back. The two parser tests work on plain strings; the others share a fixture whose
 * scene supplies the device and the mesh manager. There the list becomes records, the mesh manager
 * turns their paths into mesh indices, and SetNext and Advance move a morph between a current and
 * a next record. Box, radius and drawing are then read from that morph, so each test sets it up
 * before it looks at them.
 */
#include "entities/animated_model.h"

#include <gtest/gtest.h>

#include "entities/mesh_manager.h"
#include "render/graphics_device.h"
#include "support/mesh_writer.h"
#include "entities_scene.h"

namespace {

using mesh_fixture::Box;
using mesh_fixture::Keyframe;
using mesh_fixture::OneSubMesh;
using mesh_fixture::WriteAnimationList;
using mesh_fixture::WriteMesh;

// The third record has no duration line, so two remain. Neither the carriage return after 250 nor
// the space before 1500 may disturb the number.
TEST(AnimationList, ReadsFourLineRecordsAndDropsAnIncompleteOne) {
  auto records = ReadAnimationList(
      "idle\n..\\art\\a.s3d\nrun1\n250\r\n"
      "run1\n..\\art\\b.s3d\nidle\n 1500\n"
      "dead\n..\\art\\c.s3d\n");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "idle");
  EXPECT_EQ(records[0].meshFile, "..\\art\\a.s3d");
  EXPECT_EQ(records[0].nextName, "run1");
  EXPECT_FLOAT_EQ(records[0].seconds, 0.25f);
  EXPECT_EQ(records[1].name, "run1");
  EXPECT_FLOAT_EQ(records[1].seconds, 1.5f);
}

TEST(AnimationList, DurationLineParsesLikeAnInteger) {
  // The line counts milliseconds, and reading stops at the first character that is no digit: "1.9"
  // gives 1, hence 0.001 s. A sign must touch its digits, so "- 5" gives 0, and a number too large
  // is held at 2147483647.
  struct Case {
    const char* line;
    float seconds;
  } cases[] = {{"100", 0.1f},   {"  \t42", 0.042f}, {"-250", -0.25f}, {"+7", 0.007f},
               {"12ms", 0.012f}, {"1.9", 0.001f},   {"abc", 0},       {"", 0},
               {"- 5", 0},       {"99999999999999", 2147483.647f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ParseDurationLine(c.line), c.seconds) << c.line;
}

class AnimatedModelTest : public ::testing::Test {
 protected:
  // Two meshes of different size; "same" uses the first under another case.
  void SetUp() override {
    // A fatal failure here makes the test framework skip the test body, so no test runs on a
    // device that was not created.
    ASSERT_TRUE(scene.created);
    WriteMesh(Mesh("small.s3d"), OneSubMesh(Box({-1, 0, -1}, {1, 2, 1})));
    // Three times the small box in each direction, so a blended bound shows directly how much of
    // each mesh went into it.
    WriteMesh(Mesh("big.s3d"), OneSubMesh(Box({-3, 0, -3}, {3, 6, 3})));
  }
  bool Load(AnimatedModel& model, const std::vector<Keyframe>& keyframes) {
    return model.Load(scene.device, scene.meshes,
                      WriteAnimationList("..\\art\\model.3da", keyframes));
  }
  static std::string Mesh(const char* name) { return std::string("..\\art\\") + name; }

  entities_test::Scene scene;
};

TEST_F(AnimatedModelTest, MissingListLeavesNoRecords) {
  AnimatedModel model;
  EXPECT_FALSE(model.Load(scene.device, scene.meshes, "..\\art\\none.3da"));
  EXPECT_TRUE(model.Records().empty());
  // With no records there is no keyframe to move to; advancing must still return, and the box
  // stays at zero.
  model.Advance(1);
  BoundingBox box = model.GetBox();
  EXPECT_EQ(box.min, (Vec3{}));
  EXPECT_EQ(box.max, (Vec3{}));
  HitRecord hit;
  EXPECT_FALSE(model.SegmentTest({}, {{0, 1, -10}, {0, 1, 10}}, hit));
}

TEST_F(AnimatedModelTest, KeyframesShareMeshesAcrossLetterCase) {
  AnimatedModel model;
  std::string small = Mesh("small.s3d");
  std::string shouted = "..\\ART\\SMALL.S3D";
  // Load succeeds although the third mesh is missing: only that record gets index -1, and the
  // model stays usable.
  ASSERT_TRUE(Load(model, {{"a", small, "b", "100"},
                           {"b", shouted, "c", "100"},
                           {"c", Mesh("missing.s3d"), "a", "100"}}));
  ASSERT_EQ(model.Records().size(), 3u);
  EXPECT_GE(model.Records()[0].mesh, 0);
  EXPECT_EQ(model.Records()[1].mesh, model.Records()[0].mesh);
  EXPECT_EQ(model.Records()[2].mesh, -1);
  EXPECT_EQ(scene.meshes.Find(shouted), model.Records()[0].mesh);
  EXPECT_EQ(scene.meshes.Get(model.Records()[0].mesh)->Path(), small) << "the first path is kept";
  // The same mesh on both sides: its own box, whatever the morph.
  model.SetNext("b", 1);
  model.Advance(0.5f);
  EXPECT_EQ(model.GetBox().max, (Vec3{1, 2, 1}));
}

TEST_F(AnimatedModelTest, FindComparesNamesWithLetterCase) {
  AnimatedModel model;
  // Keyframe names differ by case alone here, unlike mesh paths, which are matched without regard
  // to case.
  ASSERT_TRUE(Load(model, {{"run", Mesh("small.s3d"), "run", "100"},
                           {"Run", Mesh("big.s3d"), "run", "100"}}));
  EXPECT_EQ(model.Find("run"), 0);
  EXPECT_EQ(model.Find("Run"), 1);
  EXPECT_EQ(model.Find("RUN"), -1);
}

TEST_F(AnimatedModelTest, AdvanceFollowsTheNextNames) {
  AnimatedModel model;
  ASSERT_TRUE(Load(model, {{"a", Mesh("small.s3d"), "b", "500"},
                           {"b", Mesh("big.s3d"), "c", "0"},
                           {"c", Mesh("small.s3d"), "nowhere", "200"}}));
  // At construction the model morphs from keyframe 0 to keyframe 0 for 1 s.
  model.Advance(0.6f);
  EXPECT_EQ(model.Current(), 0);
  EXPECT_FLOAT_EQ(model.Elapsed(), 0.6f);
  // 0.6 + 0.4 reaches the 1 s length. The keyframe approached becomes current, its next name "b"
  // picks the new target, and the new length comes from record b, which is 0.
  model.Advance(0.4f);
  EXPECT_EQ(model.Current(), 0);
  EXPECT_EQ(model.Next(), 1);
  EXPECT_EQ(model.TargetName(), "b");
  EXPECT_FLOAT_EQ(model.Elapsed(), 0);
  EXPECT_FLOAT_EQ(model.Duration(), 0) << "the duration of the keyframe approached";

  // A morph of no length ends on the next frame, however short.
  model.Advance(0.0001f);
  EXPECT_EQ(model.Current(), 1);
  EXPECT_EQ(model.Next(), 2);
  EXPECT_FLOAT_EQ(model.Duration(), 0.2f);

  model.Advance(0.1f);
  EXPECT_EQ(model.Current(), 1);
  // 0.1 + 0.15 passes the 0.2 s of record c, so c becomes current.
  model.Advance(0.15f);
  EXPECT_EQ(model.Current(), 2);
  // An unknown next name falls back to the first keyframe; the duration stays.
  EXPECT_EQ(model.Next(), 0);
  EXPECT_EQ(model.TargetName(), "a");
  EXPECT_FLOAT_EQ(model.Duration(), 0.2f);
  model.Advance(0.2f);
  EXPECT_EQ(model.Current(), 0);
  EXPECT_EQ(model.Next(), 1);
}

TEST_F(AnimatedModelTest, SetNextRestartsOrContinuesTheMorph) {
  AnimatedModel model;
  ASSERT_TRUE(Load(model, {{"a", Mesh("small.s3d"), "a", "1000"},
                           {"b", Mesh("big.s3d"), "b", "1000"}}));
  model.Advance(0.3f);
  // A negative length changes only the target; the 0.3 s already run and the 1 s length stay.
  model.SetNext("b", -1.0f);
  EXPECT_EQ(model.Next(), 1);
  EXPECT_EQ(model.TargetName(), "b");
  EXPECT_FLOAT_EQ(model.Elapsed(), 0.3f) << "-1.0 keeps the running morph";
  EXPECT_FLOAT_EQ(model.Duration(), 1);

  model.SetNext("b", 0.1f);
  EXPECT_FLOAT_EQ(model.Elapsed(), 0);
  EXPECT_FLOAT_EQ(model.Duration(), 0.1f);
  model.Advance(0.05f);
  EXPECT_EQ(model.Current(), 0);
  model.Advance(0.05f);
  EXPECT_EQ(model.Current(), 1) << "a 0.1-second morph ends after 0.1 s";

  model.SetNext("nothing", 0.1f);
  EXPECT_EQ(model.Next(), 0) << "an unknown name morphs towards the first keyframe";
  // SetNext keeps the name asked for even when it is unknown, whereas the fallback inside Advance
  // takes over the first keyframe's own name.
  EXPECT_EQ(model.TargetName(), "nothing");

  // Elapsed time and length are both 0 here, so a plain division would be 0 / 0.
  model.SetNext("a", 0);
  EXPECT_FLOAT_EQ(model.BlendFactor(), 0) << "no NaN from a morph of no length";
}

TEST_F(AnimatedModelTest, BoundsBlendBetweenTheTwoKeyframes) {
  AnimatedModel model;
  ASSERT_TRUE(Load(model, {{"a", Mesh("small.s3d"), "b", "1000"},
                           {"b", Mesh("big.s3d"), "a", "1000"}}));
  // The given 2 s replaces the list's 1 s. After 0.5 s the factor is 0.25, so min.x is 0.75 * -1 +
  // 0.25 * -3 = -1.5 and max.y is 0.75 * 2 + 0.25 * 6 = 3.
  model.SetNext("b", 2);
  model.Advance(0.5f);
  BoundingBox box = model.GetBox();
  EXPECT_FLOAT_EQ(box.min.x, -1.5f);
  EXPECT_FLOAT_EQ(box.max.y, 3);
  EXPECT_FLOAT_EQ(box.max.z, 1.5f);
  float small = Length({1, 2, 1}), big = Length({3, 6, 3});
  EXPECT_FLOAT_EQ(model.GetRadius(), 0.75f * small + 0.25f * big);
  // 1.5 s of 2 s gives 0.75, and the top is 0.25 * 2 + 0.75 * 6 = 5.
  model.Advance(1.0f);
  EXPECT_FLOAT_EQ(model.GetBox().max.y, 5);
}

TEST_F(AnimatedModelTest, DrawsBothStreamsAndRestoresTheStates) {
  MeshFileSource two;
  // Two sub-meshes against the single one of the other files, which makes a pair that cannot be
  // blended.
  two.subMeshes = {Box({0, 0, 0}, {1, 1, 1}), Box({0, 0, 0}, {1, 1, 1})};
  WriteMesh(Mesh("two.s3d"), two);
  AnimatedModel model;
  ASSERT_TRUE(Load(model, {{"a", Mesh("small.s3d"), "b", "1000"},
                           {"b", Mesh("big.s3d"), "a", "1000"},
                           {"two", Mesh("two.s3d"), "a", "1000"},
                           {"lost", Mesh("missing.s3d"), "a", "1000"}}));
  RenderBackend& backend = scene.device.Backend();
  // Returns the primitives the backend drew in one call and checks that the device's polygon
  // counter grew by the same number. Both are taken as differences because they run on from draw
  // to draw.
  auto drawn = [&] {
    uint64_t before = backend.Stats().primitives;
    int counted = scene.device.PolygonCount();
    model.Draw(scene.device, Translation(0, 0, 5));
    EXPECT_EQ(uint64_t(scene.device.PolygonCount() - counted), backend.Stats().primitives - before);
    return backend.Stats().primitives - before;
  };

  model.SetNext("b", 1);
  // Without the shader (assembly failed) the fixed-function pipeline draws.
  EXPECT_EQ(drawn(), 12u);
  EXPECT_EQ(backend.GetFvf(), kFvfMeshVertex);

  // Init makes the shader available, so from here the same 12 triangles of the box go through the
  // blending path, which has to put back the states checked below.
  ASSERT_TRUE(scene.meshes.Init());
  EXPECT_EQ(drawn(), 12u);
  EXPECT_EQ(backend.GetRenderState(RenderState::Lighting), 1u);
  EXPECT_EQ(backend.GetRenderState(RenderState::AlphaBlendEnable), 1u);
  EXPECT_EQ(backend.GetRenderState(RenderState::FogEnable), 1u);
  EXPECT_EQ(backend.GetVertexShader(), nullptr) << "fixed-function drawing follows";

  model.SetNext("two", 1);
  EXPECT_EQ(drawn(), 0u) << "poses with different sub-mesh counts are not drawn";
  model.SetNext("lost", 1);
  EXPECT_EQ(drawn(), 12u) << "towards a pose that did not load, the model holds its own";
  // Finishes the morph, so the keyframe without a mesh is now the current one. Its next keyframe
  // "a" has a mesh, but that does not stand in for it.
  model.Advance(1);
  ASSERT_EQ(model.Current(), 3);
  EXPECT_EQ(drawn(), 0u) << "a keyframe without mesh draws nothing";
}

}  // namespace
