/*
 * Checks where the camera puts the eye in each mode and how its drift rates add up over time. The
 * eye is recovered from the finished view matrix, so the tests cover the result and not the steps
 * towards it.
 */
#include <gtest/gtest.h>

#include "entities/camera.h"

namespace {

// A view matrix takes world to camera space, so its inverse holds the camera's place in the world,
// in the fourth row.
Vec3 Eye(const Mat4& view) {
  Mat4 inv;
  EXPECT_TRUE(Inverse(view, inv));
  return {inv.m[3][0], inv.m[3][1], inv.m[3][2]};
}

TEST(Camera, ModesPlaceTheEye) {
  Placement body;
  body.position = {10, 0, 20};
  body.yaw = 1.5707964f;  // facing +x
  Camera camera;
  camera.LookAt(body);
  camera.offset = {0, 3, 0};
  camera.eyeBob = 0.5f;

  camera.mode = Camera::kFirstPerson;
  Vec3 eye = Eye(camera.ViewMatrix(15));  // distance ignored, bob added
  EXPECT_NEAR(eye.x, 10, 1e-4);
  EXPECT_NEAR(eye.y, 3.5f, 1e-4);
  EXPECT_NEAR(eye.z, 20, 1e-4);
  EXPECT_FLOAT_EQ(camera.yaw, body.yaw);

  camera.mode = Camera::kFollow;
  // The body faces +x, so 15 units behind it is x = 10 - 15 = -5.
  eye = Eye(camera.ViewMatrix(15));  // behind the body, no bob
  EXPECT_NEAR(eye.x, -5, 1e-3);
  EXPECT_NEAR(eye.y, 3, 1e-4);
  EXPECT_NEAR(eye.z, 20, 1e-3);

  camera.mode = Camera::kFree;
  camera.yaw = 0;  // keeps its own yaw: behind along -z
  // Yaw 0 faces +z, which puts the eye at z = 20 - 15 = 5.
  eye = Eye(camera.ViewMatrix(15));
  EXPECT_NEAR(eye.x, 10, 1e-3);
  EXPECT_NEAR(eye.z, 5, 1e-3);
  EXPECT_FLOAT_EQ(camera.yaw, 0);
}

TEST(Camera, DriftAdvancesEveryRate) {
  Camera camera;
  camera.rotationDrift = {1, 2, 3};
  camera.offsetDrift = {0, -1, 0};
  camera.zoomDrift = 10;
  camera.fovDrift = -4;
  float fov = camera.fov;
  // Half a second applies half of each rate; the rotation's x, y and z go to yaw, pitch and roll
  // in that order.
  camera.Drift(0.5f);
  EXPECT_FLOAT_EQ(camera.yaw, 0.5f);
  EXPECT_FLOAT_EQ(camera.pitch, 1);
  EXPECT_FLOAT_EQ(camera.roll, 1.5f);
  EXPECT_FLOAT_EQ(camera.offset.y, -0.5f);
  EXPECT_FLOAT_EQ(camera.distance, 5);
  EXPECT_FLOAT_EQ(camera.fov, fov - 2);
  Camera saved = camera;  // the scripts' saved copy is a plain copy
  camera.Drift(1);
  EXPECT_FLOAT_EQ(saved.yaw, 0.5f);
}

}  // namespace
