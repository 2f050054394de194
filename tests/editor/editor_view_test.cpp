// Where the pointer's ray meets the ground: the first surface along it, not
// the ground behind a ridge, nothing off the map, and the water where the
// water brush works.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "editor/editor_view.h"
#include "support/map_writer.h"
#include "support/temp_dir.h"
#include "world/terrain.h"

namespace {

// 64 x 64 samples 4 units apart (256 units): ground at 50, a ridge at 150
// along x = 128, water at 75 over the western quarter.
class PickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteMap("..\\maps\\pick.ini", MapSpec{}, 64, 64,
             [](int c, int) -> uint8_t { return c == 32 ? 60 : 20; },
             [](int c, int) -> uint8_t { return c < 16 ? 30 : 0; });
    std::string error;
    ASSERT_TRUE(terrain.Load(nullptr, "..\\maps\\pick.ini", error)) << error;
  }

  TempGameDir dir;
  Terrain terrain;
};

TEST_F(PickTest, TheFirstSurfaceAlongTheRay) {
  struct Case {
    const char* what;
    Vec3 origin, towards;
    bool water;
    std::optional<Vec3> hit;
  } cases[] = {
      {"straight down", {200, 400, 100}, {200, 0, 100}, false, Vec3{200, 50, 100}},
      {"down at a slant", {180, 100, 100}, {230, 0, 100}, false, Vec3{205, 50, 100}},
      {"the ridge's face, not the ground beyond", {20 * 4, 100, 100}, {200, 100, 100}, false,
       Vec3{31 * 4 + 4 * 0.5f, 100, 100}},
      {"over the water the ground brush sees the ground", {30, 300, 30}, {30, 0, 30}, false,
       Vec3{30, 50, 30}},
      {"and the water brush the water", {30, 300, 30}, {30, 0, 30}, true, Vec3{30, 75, 30}},
      {"upwards", {100, 100, 100}, {100, 300, 120}, false, std::nullopt},
      {"past the map's edge", {-100, 60, 100}, {-400, 0, 100}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ray ray{c.origin, Normalize(c.towards - c.origin)};
    const std::optional<Vec3> hit = PickSurface(terrain, ray, 1000, c.water);
    ASSERT_EQ(hit.has_value(), c.hit.has_value());
    if (!hit) continue;
    EXPECT_NEAR(hit->x, c.hit->x, 0.1f);
    EXPECT_NEAR(hit->y, c.hit->y, 0.1f);
    EXPECT_NEAR(hit->z, c.hit->z, 0.1f);
  }
}

TEST(ScreenRayTest, ThroughThePixelsOfTheView) {
  // The eye at (10, 20, 30) looking along +z: the middle pixel looks straight
  // ahead, the right edge 45 degrees right with a projection scale of 1.
  Mat4 view;
  Inverse(Translation(10, 20, 30), view);
  Mat4 projection;  // scales of 1: 90 degrees across and up
  struct Case {
    float x, y;
    Vec3 direction;
  } cases[] = {
      {399.5f, 299.5f, {0, 0, 1}},
      {799.5f, 299.5f, Normalize({1, 0, 1})},
      {399.5f, -0.5f, Normalize({0, 1, 1})},
  };
  for (const Case& c : cases) {
    const Ray r = ScreenRay(view, projection, c.x, c.y, 800, 600);
    EXPECT_NEAR(r.origin.x, 10, 1e-4f);
    EXPECT_NEAR(r.origin.z, 30, 1e-4f);
    EXPECT_NEAR(r.direction.x, c.direction.x, 1e-3f) << c.x << ", " << c.y;
    EXPECT_NEAR(r.direction.y, c.direction.y, 1e-3f) << c.x << ", " << c.y;
    EXPECT_NEAR(r.direction.z, c.direction.z, 1e-3f) << c.x << ", " << c.y;
  }
}

}  // namespace
