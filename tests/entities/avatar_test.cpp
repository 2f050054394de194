// The avatar's walking physics on small maps written in the test (no device):
// heading-relative walking, gravity and landing, jumping, slopes, water, the
// map edge, the head-bob, the health display and the level restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "entities/avatar.h"
#include "entities_scene.h"
#include "entities/camera.h"
#include "entities/mesh_manager.h"
#include "input/clock.h"
#include "render/graphics_device.h"
#include "support/map_writer.h"
#include "support/mesh_writer.h"
#include "support/temp_dir.h"
#include "support/test_device.h"
#include "world/world.h"

namespace {

constexpr float kDt = 0.016f;
constexpr float kQuarterTurn = 1.5707964f;
constexpr int kMapSize = 32;
constexpr int kSpacing = 4;  // the avatar starts at the centre, (64, 64)

// Height-field samples are 2.5 units a step of the image.
uint8_t Flat(int, int) { return 40; }  // ground at 100
uint8_t Dry(int, int) { return 0; }
uint8_t Deep(int, int) { return 60; }  // water surface at 150

// Placed objects as the avatar meets them: a wall across x = 70 and a table
// top at y = 110 over x, z in [56, 72].
class Wall : public Entity {
 public:
  bool HitTest(Vec3 start, Vec3 end, HitRecord& hit) override {
    if ((start.x - 70) * (end.x - 70) > 0 || start.x == end.x) return false;
    hit.point = start + ((70 - start.x) / (end.x - start.x)) * (end - start);
    hit.normal = {-1, 0, 0};
    return true;
  }
};

class Table : public Entity {
 public:
  bool HitTest(Vec3 start, Vec3 end, HitRecord& hit) override {
    if ((start.y - 110) * (end.y - 110) > 0 || start.y == end.y) return false;
    hit.point = start + ((110 - start.y) / (end.y - start.y)) * (end - start);
    hit.normal = {0, 1, 0};
    return hit.point.x >= 56 && hit.point.x <= 72 && hit.point.z >= 56 && hit.point.z <= 72;
  }
};

class AvatarTest : public ::testing::Test {
 protected:
  void LoadMap(uint8_t (*ground)(int, int), uint8_t (*water)(int, int),
               int spacing = kSpacing) {
    MapSpec spec;
    spec.spacing = spacing;
    WriteMap("..\\maps\\test.ini", spec, kMapSize, kMapSize, ground, water);
    world.SetMessages([](std::string_view) {});
    ASSERT_TRUE(world.Load(nullptr, "..\\maps\\test.ini", nullptr, nullptr, nullptr, nullptr));
  }

  Avatar& Body() { return world.GetAvatar(); }
  Vec3& Position() { return world.GetAvatar().placement.position; }

  // Frames of the control step and world update: walk, then move.
  void Walk(float seconds, float forward, float strafe = 0) {
    for (float t = 0; t < seconds; t += kDt) {
      Body().Walk(forward, strafe);
      Body().Update(kDt, world);
    }
  }

  // Frames until the avatar stands (or the time is up).
  void Settle(float seconds = 3) {
    for (float t = 0; t < seconds && !Body().onGround; t += kDt) Body().Update(kDt, world);
  }

  TempGameDir dir;
  World world;
};

TEST_F(AvatarTest, WalksAlongItsHeading) {
  LoadMap(Flat, Dry);
  struct Case {
    float yaw, forward, strafe;
    Vec3 direction;
  } cases[] = {
      {0, 50, 0, {0, 0, 1}},               // yaw 0 faces +z
      {kQuarterTurn, 50, 0, {1, 0, 0}},    // a quarter turn faces +x
      {2 * kQuarterTurn, 50, 0, {0, 0, -1}},
      {0, -50, 0, {0, 0, -1}},             // backwards
      {0, 0, 50, {1, 0, 0}},               // strafing goes to the right
      {kQuarterTurn, 0, 50, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    Position() = {64, 100, 64};
    Body().Reset();
    Body().placement.yaw = c.yaw;
    Settle();
    Walk(0.5f, c.forward, c.strafe);
    Vec3 moved = Position() - Vec3{64, 100, 64};
    EXPECT_GT(Length(moved), 5) << "yaw " << c.yaw;
    EXPECT_GT(Dot(Normalize(moved), c.direction), 0.999f) << "yaw " << c.yaw;
    EXPECT_FLOAT_EQ(Position().y, 100) << "stays on the flat ground";
    // Walking input is a wanted speed, not a distance per frame.
    EXPECT_LT(Length(moved), 0.5f * 50) << "yaw " << c.yaw;
  }
}

TEST_F(AvatarTest, StopsWhenTheInputStops) {
  LoadMap(Flat, Dry);
  Settle();
  Walk(1, 50);
  float z = Position().z;
  Walk(2, 0);
  EXPECT_GT(Position().z, z) << "the smoothed velocity carries on for a moment";
  z = Position().z;
  Walk(1, 0);
  EXPECT_FLOAT_EQ(Position().z, z) << "then the avatar stands still";
  EXPECT_EQ(Body().smoothed.x, 0);
  EXPECT_EQ(Body().smoothed.z, 0);
  EXPECT_EQ(Body().moving, 0);
}

TEST_F(AvatarTest, GravityLandsOnTheGround) {
  LoadMap(Flat, Dry);
  Position() = {64, 150, 64};
  Body().Update(0.1f, world);
  EXPECT_LT(Position().y, 150);
  EXPECT_FALSE(Body().onGround);
  Settle();
  EXPECT_TRUE(Body().onGround);
  EXPECT_FLOAT_EQ(Position().y, 100);
  EXPECT_FLOAT_EQ(Body().velocity.y, 1.0f);
}

TEST_F(AvatarTest, JumpsOnlyFromTheGroundOrInWater) {
  LoadMap(Flat, Dry);
  Settle();
  ASSERT_TRUE(Body().onGround);
  Body().Act(2, 50, 0, 0);
  EXPECT_FLOAT_EQ(Body().velocity.y, 51);
  EXPECT_FALSE(Body().onGround);
  Body().Act(2, 50, 0, 0);
  EXPECT_FLOAT_EQ(Body().velocity.y, 51) << "no second jump in the air";
  for (int i = 0; i < 10; ++i) Body().Update(kDt, world);
  EXPECT_GT(Position().y, 100);
  float vy = Body().velocity.y;
  Body().Act(2, 50, 0, 0);
  EXPECT_FLOAT_EQ(Body().velocity.y, vy);

  // Standing, but still rising: no jump either.
  Body().onGround = true;
  Body().velocity.y = 1.5f;
  Body().Act(2, 50, 0, 0);
  EXPECT_FLOAT_EQ(Body().velocity.y, 1.5f);

  Body().onGround = false;
  Settle();
  Body().Act(7, 50, 0, 0);  // no such action
  EXPECT_FLOAT_EQ(Body().velocity.y, 1.0f);
  EXPECT_TRUE(Body().onGround);
}

TEST_F(AvatarTest, SwimsUpAndMovesSlowlyInWater) {
  LoadMap(Flat, Deep);
  Settle();
  Body().Update(kDt, world);
  ASSERT_TRUE(Body().inWater);
  float vy = Body().velocity.y;
  Body().Act(2, 20, 0, 0);
  Body().Act(2, 20, 0, 0);
  EXPECT_FLOAT_EQ(Body().velocity.y, vy + 40) << "in water every stroke counts";

  // Rising is capped in water while walking.
  Walk(0.5f, 50);
  EXPECT_LE(Body().velocity.y, 10);
  EXPECT_LT(Position().y, 150);

  // Half the walking speed, and the head does not bob.
  LoadMap(Flat, Dry);
  Settle();
  Walk(1, 50);
  float dry = Position().z - 64;
  LoadMap(Flat, Deep);
  Settle();
  Body().bob = 0.3f;
  Walk(1, 50);
  float wet = Position().z - 64;
  EXPECT_LT(wet, 0.7f * dry);
  EXPECT_FLOAT_EQ(Body().bob, 0.3f);
}

TEST_F(AvatarTest, StandsOnGentleSlopesAndSlidesOffSteepOnes) {
  // Rising along x: 2.5 units per 10 (up value 0.97), then 20 per 10 (0.45).
  LoadMap([](int col, int) { return uint8_t(col); }, Dry, 10);
  Position() = {160, 0, 160};
  Settle();
  EXPECT_TRUE(Body().onGround);
  EXPECT_NEAR(Position().y, world.GroundHeight(160, 160, false, nullptr, nullptr, nullptr),
              1e-3);
  float x = Position().x;
  for (int i = 0; i < 60; ++i) Body().Update(kDt, world);
  EXPECT_NEAR(Position().x, x, 0.5f) << "a gentle slope holds the avatar";

  LoadMap([](int col, int) { return uint8_t(8 * col); }, Dry, 10);
  float ground = world.GroundHeight(160, 160, false, nullptr, nullptr, nullptr);
  Position() = {160, ground - 1, 160};
  Body().Update(kDt, world);
  EXPECT_FALSE(Body().onGround);
  EXPECT_LT(Position().x, 160) << "pushed out of the slope, away from the rise";
  EXPECT_NEAR(Position().y, world.GroundHeight(Position().x, 160, false, nullptr, nullptr,
                                               nullptr),
              0.05f)
      << "onto the slope's surface";
  Body().Act(2, 50, 0, 0);
  EXPECT_LT(Body().velocity.y, 50) << "no jumping off a steep slope";
  x = Position().x;
  for (int i = 0; i < 60; ++i) Body().Update(kDt, world);
  EXPECT_LT(Position().x, x - 2) << "and it slides down";
  EXPECT_FALSE(Body().onGround);
}

TEST_F(AvatarTest, PlacedObjectsStopAndCarryTheAvatar) {
  LoadMap(Flat, Dry);
  ASSERT_GE(world.Register(new Wall), 0);
  Settle();
  Body().placement.yaw = kQuarterTurn;  // towards the wall
  Walk(2, 50);
  EXPECT_LT(Position().x, 70);
  EXPECT_GT(Position().x, 67) << "walked up to it";

  LoadMap(Flat, Dry);
  ASSERT_GE(world.Register(new Table), 0);
  Body().Reset();
  Position() = {64, 130, 64};
  Settle();
  EXPECT_TRUE(Body().onGround);
  EXPECT_NEAR(Position().y, 110, 0.5f) << "landed on the table";
  for (int i = 0; i < 120; ++i) Body().Update(kDt, world);
  EXPECT_NEAR(Position().y, 110, 0.5f) << "and stays there";
  Walk(1, 50);  // off its edge at x = 72
  Settle();
  EXPECT_FLOAT_EQ(Position().y, 100);
}

TEST_F(AvatarTest, StaysInsideTheMap) {
  LoadMap(Flat, Dry);
  const float edge = (kMapSize - 2) * kSpacing;
  struct Case {
    Vec3 start;
    float yaw;
    Vec3 expect;
  } cases[] = {
      {{edge - 1, 100, 64}, kQuarterTurn, {edge, 100, 64}},
      {{1, 100, 64}, -kQuarterTurn, {0, 100, 64}},
      {{64, 100, edge - 1}, 0, {64, 100, edge}},
      {{64, 100, 1}, 2 * kQuarterTurn, {64, 100, 0}},
  };
  for (const Case& c : cases) {
    Body().Reset();
    Position() = c.start;
    Body().placement.yaw = c.yaw;
    Walk(1, 50);
    EXPECT_NEAR(Position().x, c.expect.x, 1e-3);
    EXPECT_NEAR(Position().z, c.expect.z, 1e-3);
  }
}

TEST_F(AvatarTest, ASecondsWalkCoversTheSameGroundAtAnyFrameRate) {
  // From standing, one second of game time holding forward, at frame rates
  // from the slowest the clock allows to ten times a fast monitor's.
  LoadMap(Flat, Dry);
  std::vector<float> distances;
  for (int fps : {9, 20, 60, 62, 144, 250, 1000}) {
    Position() = {64, 100, 64};
    Body().Reset();
    Settle();
    const Vec3 start = Position();
    const float dt = 1.0f / static_cast<float>(fps);
    for (int frame = 0; frame < fps; ++frame) {
      Body().Walk(50, 0);
      Body().Update(dt, world);
    }
    distances.push_back(Length(Position() - start));
    EXPECT_NEAR(distances.back(), distances.front(), 0.01f * distances.front()) << fps << " fps";
  }
  EXPECT_GT(distances.front(), 30) << "a real walk";

  // A fixed-step replay moves the same way every time.
  Position() = {64, 100, 64};
  Body().Reset();
  Settle();
  Walk(1, 50);
  const Vec3 first = Position();
  Position() = {64, 100, 64};
  Body().Reset();
  Settle();
  Walk(1, 50);
  EXPECT_EQ(Position().x, first.x);
  EXPECT_EQ(Position().z, first.z);
}

TEST_F(AvatarTest, ALongFrameStopsTheWalk) {
  LoadMap(Flat, Dry);
  Settle();
  Walk(1, 50);
  Vec3 before = Position();
  Body().Walk(50, 0);
  Body().Update(0.3f, world);
  EXPECT_EQ(Body().smoothed.x, 0);
  EXPECT_EQ(Body().smoothed.z, 0);
  EXPECT_FLOAT_EQ(Position().z, before.z) << "no leap after a stall";
}

TEST_F(AvatarTest, HeadBobsBetweenZeroAndItsLimitOnlyWhileWalking) {
  LoadMap(Flat, Dry);
  Settle();
  std::vector<float> bobs;
  for (float t = 0; t < 3; t += kDt) {
    Body().Walk(50, 0);
    Body().Update(kDt, world);
    bobs.push_back(Body().bob);
  }
  auto [low, high] = std::minmax_element(bobs.begin(), bobs.end());
  EXPECT_GE(*low, 0);
  EXPECT_FLOAT_EQ(*high, Body().bobLimit);
  auto top = std::find(bobs.begin(), bobs.end(), Body().bobLimit);
  EXPECT_LT(*std::min_element(top, bobs.end()), 0.5f * Body().bobLimit)
      << "down again after the top";

  Walk(3, 0);
  float frozen = Body().bob;
  Walk(1, 0);
  EXPECT_FLOAT_EQ(Body().bob, frozen) << "standing still freezes the bob";
}

TEST_F(AvatarTest, EyeHeightAndDrawnBody) {
  LoadMap(Flat, Dry);
  // The shipped avatar has no model yet: the stand-in height sets the eye.
  EXPECT_FLOAT_EQ(Body().GetHeight(), Avatar::kStandInHeight);
  Camera& camera = world.GetCamera();
  camera.Follow(Body());
  camera.mode = Camera::kFirstPerson;
  Body().bob = 0.25f;
  auto device = std::make_unique<GraphicsDevice>();
  ASSERT_EQ(CreateTestDevice(*device, 320, 240), 0);
  MeshManager meshes(*device);
  FrameTimer timer;
  Body().Draw(*device, meshes, &camera, timer);
  EXPECT_FLOAT_EQ(camera.offset.y, 6);
  EXPECT_FLOAT_EQ(camera.eyeBob, 0.25f);
  Mat4 eye;
  ASSERT_TRUE(Inverse(camera.ViewMatrix(camera.distance), eye));
  EXPECT_NEAR(eye.m[3][1], 100 + 6 + 0.25f, 1e-3);

  // A cut scene owns the camera's height; another player's body leaves the
  // camera alone.
  world.SetMovieMode(true);
  camera.offset.y = 40;
  Body().Draw(*device, meshes, &camera, timer);
  EXPECT_FLOAT_EQ(camera.offset.y, 40);
  world.SetMovieMode(false);
  Avatar other;
  other.bob = 0.5f;
  other.Draw(*device, meshes, &camera, timer);
  EXPECT_FLOAT_EQ(camera.eyeBob, 0.25f);
  EXPECT_FLOAT_EQ(camera.offset.y, 40);

  // The health display: red, bottom left, a tenth of the health.
  struct Printed : TextPrinter {
    std::string face, text;
    int size = 0;
    float x = 0, y = 0;
    uint32_t colour = 0;
    void Print(std::string_view f, int s, float px, float py, bool, uint32_t c,
               std::string_view t) override {
      face = f, text = t, size = s, x = px, y = py, colour = c;
    }
  } printed;
  device->SetTextPrinter(&printed);
  Body().health = 1000;
  Body().DrawStatus(*device, &camera);
  EXPECT_EQ(printed.text, "+100");
  EXPECT_EQ(printed.face, "Arial");
  EXPECT_EQ(printed.size, 16);
  EXPECT_FLOAT_EQ(printed.x, 10);
  EXPECT_FLOAT_EQ(printed.y, 240 - 24);
  EXPECT_EQ(printed.colour, 0xFFFF0000u);
}

TEST_F(AvatarTest, HealthTextAndDamage) {
  Avatar body;
  struct Case {
    float health;
    const char* text;
  } cases[] = {{1000, "+100"}, {999.9f, "+99"}, {9.9f, "+0"}, {0, "+0"}, {-25, "+0"}, {-5830, "+0"}};
  for (const Case& c : cases) {
    body.health = c.health;
    EXPECT_EQ(body.StatusText(), c.text) << c.health;
  }
  body.health = 1000;
  body.TakeDamage({}, {3, 0, 4}, {});
  EXPECT_FLOAT_EQ(body.health, 950);
}

TEST_F(AvatarTest, TheDeadDoNotWalkUntilTheLevelRestarts) {
  LoadMap(Flat, Dry);
  Settle();
  Body().health = 0;
  Walk(1, 50);
  EXPECT_FLOAT_EQ(Position().z, 64);

  Body().velocity = {0, 30, 0};
  Body().bob = 0.4f;
  world.Restart();
  EXPECT_FLOAT_EQ(Body().health, Avatar::kFullHealth);
  EXPECT_EQ(Body().velocity, Vec3{});
  EXPECT_EQ(Body().bob, 0);
  Walk(0.5f, 50);
  EXPECT_GT(Position().z, 70);
}

// Shots strike the body as it stands: looking down tilts the view, not the
// figure. Grazing segments just inside the front and the back of an 8-unit
// box near its top miss it as soon as the box leans either way (by 6 degrees
// the top moves 0.8 units).
TEST(AvatarHitVolume, StaysUprightWhateverThePitch) {
  entities_test::Scene scene;
  ASSERT_TRUE(scene.created);
  mesh_fixture::WriteMesh("..\\art\\box.s3d",
                          mesh_fixture::OneSubMesh(mesh_fixture::Box({-1, 0, -1}, {1, 8, 1})));
  mesh_fixture::WriteAnimationList("..\\art\\body.3da",
                                   {{"idle1", "..\\art\\box.s3d", "idle1", "1000"}});
  scene.dir.Write("art/body.ini", "[graphics]\nanimation_file=..\\art\\body.3da\n");
  Avatar body;
  body.Load(&scene.device, nullptr, &scene.meshes, nullptr, "..\\art\\body.ini");
  for (float pitch : {0.0f, 0.10472f, -0.10472f}) {
    for (float z : {-0.9f, 0.9f}) {
      SCOPED_TRACE(testing::Message() << "pitch " << pitch << " z " << z);
      body.placement.pitch = pitch;
      body.health = 1000;
      HitRecord hit;
      ASSERT_TRUE(body.HitTest({-5, 7.5f, z}, {5, 7.5f, z}, hit));
      EXPECT_TRUE(hit.figure);
      EXPECT_LT(body.health, 1000);
    }
  }
}

}  // namespace
