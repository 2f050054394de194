/*
 * Checks the vector, matrix, plane and ray functions against results worked out by hand. They fix
 * the conventions that callers depend on: row vectors, a left-handed space with z forward, and
 * depth from 0 to 1. Most comparisons go through the ExpectNear helpers, which allow a small
 * absolute error.
 */
#include "math/math3d.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {


void ExpectNear(Vec3 a, Vec3 b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectNear(const Mat4& a, const Mat4& b, float tol = 1e-5f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << i << "," << j;
}

TEST(Math3d, ForwardOfYawIsSinZeroCos) {
  for (float h : {0.0f, 0.3f, kPi / 2, -kPi / 2, 2.5f}) {
    ExpectNear(TransformNormal({0, 0, 1}, RotationQuat(QuatFromYawPitchRoll(h, 0, 0))),
               {std::sin(h), 0, std::cos(h)});
  }
}

TEST(Math3d, QuaternionAndDirectYawPitchRollAgree) {
  ExpectNear(RotationQuat(QuatFromYawPitchRoll(0.7f, -0.4f, 1.1f)),
             RotationYawPitchRoll(0.7f, -0.4f, 1.1f));
}

// The order matters here: yaw first, then pitch, then roll would take x to -z, then to y, then to
// -x.
TEST(Math3d, RotationAppliesRollThenPitchThenYaw) {
  // Roll 90 degrees takes x to y; pitch 90 then takes y to z; yaw 90 takes z to x.
  ExpectNear(TransformNormal({1, 0, 0}, RotationYawPitchRoll(kPi / 2, kPi / 2, kPi / 2)),
             {1, 0, 0});
  // Pitch alone tilts the forward direction down for a positive angle.
  ExpectNear(TransformNormal({0, 0, 1}, RotationX(kPi / 2)), {0, -1, 0});
}

TEST(Math3d, MultiplyAppliesLeftFirstAndInverseUndoes) {
  Mat4 m = RotationY(0.5f) * Translation(1, 2, 3);
  // The rotation gives (cos 0.5, 0, -sin 0.5) and the translation is added afterwards. In the
  // other order the offset would be rotated too.
  ExpectNear(TransformCoord({1, 0, 0}, m), {std::cos(0.5f) + 1, 2, -std::sin(0.5f) + 3});
  Mat4 inv;
  ASSERT_TRUE(Inverse(m, inv));
  // A default Mat4 is the identity.
  ExpectNear(m * inv, Mat4{});
  // Flattening y makes the determinant 0, so no inverse exists.
  Mat4 singular = Scaling(1, 0, 1);
  EXPECT_FALSE(Inverse(singular, inv));
}

TEST(Math3d, LookAtPutsTargetOnPositiveZ) {
  Mat4 view = LookAtLH({0, 5, -10}, {0, 5, 0}, {0, 1, 0});
  ExpectNear(TransformCoord({0, 5, 0}, view), {0, 0, 10});
  ExpectNear(TransformCoord({1, 5, -10}, view), {1, 0, 0});
}

TEST(Math3d, ProjectionsMapNearAndFarToZeroAndOne) {
  Mat4 persp = PerspectiveFovLH(kPi / 2, 2.0f, 1, 100);
  EXPECT_NEAR(TransformCoord({0, 0, 1}, persp).z, 0, 1e-6f);
  EXPECT_NEAR(TransformCoord({0, 0, 100}, persp).z, 1, 1e-6f);
  // A 90 degree field of view scales y by 1, and the aspect of 2 halves x: (2, 1) at depth 1 lands
  // on the corner (1, 1).
  ExpectNear(TransformCoord({2, 1, 1}, persp), {1, 1, 0});
  Mat4 ortho = OrthoLH(200, 100, 10, 20);
  ExpectNear(TransformCoord({100, -50, 15}, ortho), {1, -1, 0.5f});
}

TEST(Math3d, PlaneFromPointsAndLineIntersection) {
  // The order of the points sets the side: (0,0,1) x (1,0,0) is +y. d is minus the height, so -2.
  Plane p = PlaneFromPoints({0, 2, 0}, {0, 2, 1}, {1, 2, 0});
  EXPECT_NEAR(p.b, 1, 1e-6f);
  EXPECT_NEAR(p.d, -2, 1e-6f);
  Vec3 hit;
  // The hit lies beyond the second point, as the line is not cut off at its ends.
  ASSERT_TRUE(PlaneIntersectLine(p, {3, 0, 4}, {3, 1, 4}, hit));
  ExpectNear(hit, {3, 2, 4});
  EXPECT_FALSE(PlaneIntersectLine(p, {0, 0, 0}, {1, 0, 0}, hit));
}

TEST(Math3d, IntersectTriGivesBarycentricAndDistance) {
  float u, v, d;
  // The ray meets the plane at (1, 2, 5): u is 1/4 towards the second corner, v is 2/4 towards the
  // third, and the distance is 5 + 1.
  ASSERT_TRUE(IntersectTri({0, 0, 5}, {4, 0, 5}, {0, 4, 5}, {1, 2, -1}, {0, 0, 1}, u, v, d));
  EXPECT_NEAR(u, 0.25f, 1e-6f);
  EXPECT_NEAR(v, 0.5f, 1e-6f);
  EXPECT_NEAR(d, 6, 1e-5f);
  // Here u + v is 0.75 + 0.75, more than 1 and so outside. The ray after it starts behind the
  // triangle.
  EXPECT_FALSE(IntersectTri({0, 0, 5}, {4, 0, 5}, {0, 4, 5}, {3, 3, -1}, {0, 0, 1}, u, v, d));
  EXPECT_FALSE(IntersectTri({0, 0, 5}, {4, 0, 5}, {0, 4, 5}, {1, 1, 6}, {0, 0, 1}, u, v, d));
}

TEST(Math3d, SphereProbe) {
  EXPECT_TRUE(SphereBoundProbe({0, 0, 10}, 1, {0, 0, 0}, {0, 0, 1}));
  EXPECT_TRUE(SphereBoundProbe({0, 0.99f, 10}, 1, {0, 0, 0}, {0, 0, 1}));
  EXPECT_FALSE(SphereBoundProbe({0, 1.01f, 10}, 1, {0, 0, 0}, {0, 0, 1}));
  EXPECT_FALSE(SphereBoundProbe({0, 0, -10}, 1, {0, 0, 0}, {0, 0, 1}));
  // A ray that starts inside the sphere hits, even with the centre behind it.
  EXPECT_TRUE(SphereBoundProbe({0, 0, 0}, 1, {0, 0, 0.5f}, {0, 0, 1}));
}

}  // namespace
