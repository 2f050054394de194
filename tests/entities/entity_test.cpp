/*
 * Checks the base entity, the table that hands out entity handles, and the entity that shows a
 * keyframe model. The base tests need no graphics device: a probe counts the calls and deletions
 * that reach it, and a stub world finds nothing. The model tests write a small mesh and a
 * one-keyframe animation list, load them through a scene's device and mesh manager, and compare
 * bounds, visibility and hits with figures worked out from that mesh. The bounds derive from both
 * model and position, so the fixture sets these before it calls UpdateBounds.
 */
#include "entities/entity.h"
#include "entities/entity_table.h"

#include <gtest/gtest.h>

#include <memory>

#include "entities/entity_world.h"
#include "entities/model_entity.h"
#include "entities_scene.h"
#include "input/clock.h"
#include "support/mesh_writer.h"

namespace {

using mesh_fixture::Box;
using mesh_fixture::Keyframe;
using mesh_fixture::OneSubMesh;
using mesh_fixture::Quad;
using mesh_fixture::WriteAnimationList;
using mesh_fixture::WriteMesh;

// Records which base operations reached it.
class Probe : public Entity {
 public:
  explicit Probe(int* deaths = nullptr) : deaths(deaths) {}
  ~Probe() override {
    // The counter belongs to the test and must outlive the probe; a null pointer means deletions
    // go uncounted.
    if (deaths) ++*deaths;
  }
  void Reset() override { ++resets; }
  void UpdateBounds() override { ++bounds; }
  int resets = 0, bounds = 0;
  int* deaths;
};

class NoWorld : public EntityWorld {
 public:
  int Register(Entity*) override { return -1; }
  Entity* FindNearest(Vec3, float) override { return nullptr; }
  bool HitAny(Vec3, Vec3, HitRecord&, bool) override { return false; }
};

TEST(Entity, BaseBehaviours) {
  Probe e;
  NoWorld world;
  EXPECT_EQ(e.id, -1);
  EXPECT_EQ(e.Load(nullptr, &world, nullptr, nullptr, "..\\art\\x.ini"), 0);
  e.Reinitialise();
  EXPECT_EQ(e.resets, 1);
  e.Update(0.1f, world);
  EXPECT_EQ(e.bounds, 1) << "Update moves, Move updates the bounds";

  Placement p;
  p.position = {1, 2, 3};
  p.yaw = 0.5f;
  e.SetPlacement(p);
  EXPECT_EQ(e.placement.position, (Vec3{1, 2, 3}));
  EXPECT_FLOAT_EQ(e.placement.yaw, 0.5f);

  e.SetVelocity(1, 2, 3);
  // Had the base stored the velocity, the sum would be 1 + 2 + 3 = 6.
  EXPECT_FLOAT_EQ(e.GetVelocityX() + e.GetVelocityY() + e.GetVelocityZ(), 0);
  e.box = {{-1, 0, -1}, {1, 7, 1}};
  EXPECT_FLOAT_EQ(e.GetHeight(), 7);
  EXPECT_EQ(e.GetModelBox().max, (Vec3{1, 7, 1}));
  BoundingBox copy;
  e.GetBox(copy);
  EXPECT_EQ(copy.min, (Vec3{-1, 0, -1}));
  EXPECT_EQ(&e.GetBoxRef(), &e.box);
  EXPECT_EQ(&e.GetSphere(), &e.sphere);

  HitRecord hit;
  EXPECT_FALSE(e.HitTest({0, 0, 0}, {0, 0, 10}, hit));
  e.health = 100;
  // The impact (3, 4, 0) has length 5, so health goes from 100 to 95.
  e.TakeDamage({{0, 0, 0}, {3, 4, 0}}, {3, 4, 0}, hit);
  EXPECT_FLOAT_EQ(e.health, 95) << "the base subtracts the length of the impact";

  e.SetName("M4D0");
  EXPECT_EQ(e.name, "M4D0");
}

TEST(Entity, ChildrenAreNotOwned) {
  int deaths = 0;
  NoWorld world;
  Probe owner;
  owner.world = &world;
  {
    // Declared in an inner block so that both children are destroyed while their owner still
    // exists.
    Probe first(&deaths), second(&deaths);
    first.world = second.world = &world;
    owner.AddChild(&first);
    owner.AddChild(&second);
    EXPECT_EQ(first.Holder(), &owner);
    ASSERT_EQ(owner.children.size(), 2u);

    owner.SelectChild(1);
    EXPECT_EQ(owner.currentChild, 1);
    // With two children the valid indices are 0 and 1, so 2 is the first one past the end.
    owner.SelectChild(2);
    owner.SelectChild(-1);
    EXPECT_EQ(owner.currentChild, 1) << "an index outside the children is ignored";

    owner.RemoveChild(5);
    owner.RemoveChild(-1);
    ASSERT_EQ(owner.children.size(), 2u);
    // Removing index 0 moves the second child down into its place.
    owner.RemoveChild(0);
    ASSERT_EQ(owner.children.size(), 1u);
    EXPECT_EQ(owner.Child(0), &second);
    EXPECT_EQ(deaths, 0) << "a removed child lives on";
    owner.ClearChildren();
    EXPECT_TRUE(owner.children.empty());
    EXPECT_EQ(deaths, 0);
    // The list was just cleared, so the owner needs a child again for the block's end to destroy.
    // Child(0) must then give null, not a dangling pointer.
    owner.AddChild(&first);
  }
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(owner.Child(0), nullptr) << "a child that is gone is no child";
}

TEST(EntityHandle, ResolvesOnlyWhileItsEntityLives) {
  EntityTable table;
  // Held by pointer so that the test can destroy it midway while the second entity lives on.
  auto first = std::make_unique<Entity>();
  Entity second;
  EntityHandle a = table.Issue(*first);
  EXPECT_EQ(table.Issue(*first), a) << "one handle per entity";
  EntityHandle b = table.Issue(second);
  EXPECT_NE(a, b);
  EXPECT_EQ(table.Resolve(a), first.get());
  EXPECT_EQ(table.Resolve(b), &second);
  EXPECT_EQ(table.Resolve({}), nullptr);
  // Only two handles have been issued, so slot 99 lies outside the table.
  EXPECT_EQ(table.Resolve({99, 0}), nullptr);

  first.reset();
  EXPECT_EQ(table.Resolve(a), nullptr) << "empty once the entity is gone";
  EXPECT_EQ(table.Resolve(b), &second);

  // The freed slot goes to the next entity; the old handle still names nothing.
  Entity third;
  EntityHandle c = table.Issue(third);
  // Both handles name the same slot, so the slot number alone cannot tell the old entity from the
  // new one.
  EXPECT_EQ(c.slot, a.slot);
  EXPECT_EQ(table.Resolve(a), nullptr);
  EXPECT_EQ(table.Resolve(c), &third);
}

TEST(EntityHandle, EntitiesOutliveTheirTable) {
  Entity survivor;
  {
    EntityTable table;
    table.Issue(survivor);
  }
  // Its destruction at the end of the test must not reach the freed table
  // (the sanitizer build checks).
  EntityTable other;
  // The survivor already had a handle from a table that is gone; another table must still issue it
  // one.
  EXPECT_FALSE(other.Issue(survivor).IsNull());
}

class ModelEntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene.created);
    // A 2 x 4 x 2 figure standing on the origin, facing -z.
    MeshFileSource source;
    source.subMeshes = {Box({-1, 0, -1}, {1, 4, 1}), Quad(-1, 0, 1, 4, -1)};
    WriteMesh("..\\art\\figure.s3d", source);
    // The single keyframe names itself as the next, so the animation stays on one mesh.
    WriteAnimationList("..\\art\\figure.3da", {{"idle", "..\\art\\figure.s3d", "idle", "1000"}});
    ASSERT_TRUE(entity.model.Load(scene.device, scene.meshes, "..\\art\\figure.3da"));
    entity.placement.position = {10, 2, 30};
    entity.UpdateBounds();
    // The camera looks at the figure along +z.
    scene.device.SetViewTransform(LookAtLH({10, 4, 0}, {10, 4, 30}, {0, 1, 0}), true);
  }

  // Members are destroyed in reverse order, so the entity goes before the device and meshes it was
  // loaded with.
  entities_test::Scene scene;
  ModelEntity entity;
  FrameTimer timer;
};

TEST_F(ModelEntityTest, VelocityAndTarget) {
  entity.SetTarget({1, 2, 3});
  EXPECT_TRUE(entity.hasTarget);
  EXPECT_EQ(entity.target, (Vec3{1, 2, 3}));
  entity.SetVelocity(4, 5, 6);
  // Setting a velocity cancels the target set before it.
  EXPECT_FALSE(entity.hasTarget);
  EXPECT_FLOAT_EQ(entity.GetVelocityX(), 4);
  EXPECT_FLOAT_EQ(entity.GetVelocityY(), 5);
  EXPECT_FLOAT_EQ(entity.GetVelocityZ(), 6);
}

TEST_F(ModelEntityTest, BoundsComeFromTheModelAtThePosition) {
  entity.placement.yaw = 1.0f;  // rotation does not turn the box
  entity.UpdateBounds();
  // The model's corner (-1, 0, -1) plus the position (10, 2, 30); a box turned by the yaw would be
  // wider.
  EXPECT_EQ(entity.box.min, (Vec3{9, 2, 29}));
  EXPECT_EQ(entity.box.max, (Vec3{11, 6, 31}));
  EXPECT_EQ(entity.sphere.centre, (Vec3{10, 4, 30}));
  // About 4.24 + 4 = 8.24, well beyond the 2.45 from the box's centre to a corner, so the sphere
  // encloses the box.
  EXPECT_FLOAT_EQ(entity.sphere.radius, Length({1, 4, 1}) + 4);
  EXPECT_EQ(entity.light.position, (Vec3{10, 2, 30}));
  EXPECT_FLOAT_EQ(entity.GetHeight(), 4);
  EXPECT_EQ(entity.GetModelBox().min, (Vec3{-1, 0, -1}));
}

TEST_F(ModelEntityTest, IsVisibleOncePerFrame) {
  timer.SetFixedStep(0.02f);
  timer.Tick();
  EXPECT_TRUE(entity.IsVisible(scene.device, timer, true));
  EXPECT_FALSE(entity.IsVisible(scene.device, timer, true)) << "already counted this frame";
  EXPECT_TRUE(entity.IsVisible(scene.device, timer, false)) << "the overlay pass asks again";
  timer.Tick();
  EXPECT_TRUE(entity.IsVisible(scene.device, timer, true));

  // UpdateBounds is not called after this move, so the answer must follow the placement and not
  // the stored box, which is still in view.
  entity.placement.position = {10, 2, -50};  // behind the camera
  timer.Tick();
  EXPECT_FALSE(entity.IsVisible(scene.device, timer, true));
}

TEST_F(ModelEntityTest, HitTestAppliesDamage) {
  entity.health = 1000;
  HitRecord hit;
  // Along +z through the figure at height 3: the quad in front is hit first.
  ASSERT_TRUE(entity.HitTest({10.5f, 5, 0}, {10.5f, 5, 40}, hit));
  // The whole segment of 40 counts, not the 29 units travelled before the hit: 1000 - 40 = 960.
  EXPECT_FLOAT_EQ(entity.health, 960) << "health -= length of end - start";
  // The quad lies at z = -1 in the model, and the figure stands at z = 30.
  EXPECT_NEAR(hit.point.z, 29, 1e-4);
  EXPECT_NEAR(hit.normal.z, -1, 1e-4);
  // The figure's top is at 2 + 4 = 6, so a ray at 7 misses and must leave health alone.
  EXPECT_FALSE(entity.HitTest({10.5f, 7, 0}, {10.5f, 7, 40}, hit)) << "over its head";
  EXPECT_FLOAT_EQ(entity.health, 960);
}

TEST(ModelEntity, WithoutKeyframesIsEmpty) {
  entities_test::Scene scene;
  ASSERT_TRUE(scene.created);
  ModelEntity entity;
  EXPECT_FALSE(entity.model.Load(scene.device, scene.meshes, "..\\art\\missing.3da"));
  entity.placement.position = {1, 2, 3};
  entity.UpdateBounds();
  EXPECT_EQ(entity.GetModelBox().max, (Vec3{}));
  // An empty model has a zero box, so the bounds shrink to the position itself.
  EXPECT_EQ(entity.box.min, (Vec3{1, 2, 3}));
  FrameTimer timer;
  EXPECT_FALSE(entity.IsVisible(scene.device, timer, false));
  HitRecord hit;
  // The ray runs straight through the entity's position, so it misses for want of a mesh and not
  // because of its aim.
  EXPECT_FALSE(entity.HitTest({1, 2, 0}, {1, 2, 9}, hit));
  entity.Draw(scene.device, scene.meshes, nullptr, timer);
  EXPECT_EQ(scene.device.PolygonCount(), 0);
}

}  // namespace
