/*
 * Builds and applies 4x4 matrices for a left-handed space, and tests lines, planes, triangles and
 * spheres against each other. Vectors are rows multiplied from the left, so translation sits in
 * row 3 and the left factor of a product acts first. The matrix builders write just the entries
 * that differ from the identity and rely on a default Mat4 being one. Functions that return a
 * result through a reference leave it untouched when they return false.
 */
#include "math/math3d.h"

#include <algorithm>

Vec3 Normalize(Vec3 a) {
  float len = Length(a);
  // A zero vector comes back unchanged instead of being divided by zero; LookAtLH and
  // PlaneFromPoints can pass one in.
  if (len == 0) return a;
  return a * (1.0f / len);
}

// Order matters: Scaling(2, 2, 2) * Translation(5, 0, 0) takes x = 1 to 7, the reverse order takes
// it to 12.
Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
  return r;
}

bool Inverse(const Mat4& mat, Mat4& out) {
  // Cofactor expansion on the 2x2 sub-determinants of the upper and lower halves.
  const float(*m)[4] = mat.m;
  // The s terms come from rows 0 and 1, the c terms from rows 2 and 3. The digit names the column
  // pair: 0 is columns 0 and 1, then 02, 03, 12, 13, and 5 is columns 2 and 3.
  float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
  // Each product joins complementary column pairs, so the digits add up to 5.
  float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // A NaN determinant passes the comparison with 0 and is caught by isfinite. A tiny but finite
  // one is still inverted.
  if (det == 0 || !std::isfinite(det)) return false;
  float inv = 1.0f / det;
  Mat4 r;
  r.m[0][0] = (m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * inv;
  r.m[0][1] = (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * inv;
  r.m[0][2] = (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * inv;
  r.m[0][3] = (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * inv;
  r.m[1][0] = (-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * inv;
  r.m[1][1] = (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * inv;
  r.m[1][2] = (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * inv;
  r.m[1][3] = (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * inv;
  r.m[2][0] = (m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * inv;
  r.m[2][1] = (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * inv;
  r.m[2][2] = (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * inv;
  r.m[2][3] = (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * inv;
  r.m[3][0] = (-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * inv;
  r.m[3][1] = (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * inv;
  r.m[3][2] = (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * inv;
  r.m[3][3] = (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * inv;
  // Written after the last read of mat, so both arguments may be the same matrix.
  out = r;
  return true;
}

Mat4 Transpose(const Mat4& a) {
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[j][i];
  return r;
}

Mat4 Translation(float x, float y, float z) {
  Mat4 r;
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

Mat4 Scaling(float x, float y, float z) {
  Mat4 r;
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  return r;
}

Mat4 RotationX(float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  Mat4 r;
  r.m[1][1] = c;
  // A positive angle turns y towards z: at 90 degrees (0, 1, 0) becomes (0, 0, 1). RotationY turns
  // z towards x, and RotationZ x towards y.
  r.m[1][2] = s;
  r.m[2][1] = -s;
  r.m[2][2] = c;
  return r;
}

Mat4 RotationY(float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  Mat4 r;
  r.m[0][0] = c;
  r.m[0][2] = -s;
  r.m[2][0] = s;
  r.m[2][2] = c;
  return r;
}

Mat4 RotationZ(float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  Mat4 r;
  r.m[0][0] = c;
  r.m[0][1] = s;
  r.m[1][0] = -s;
  r.m[1][1] = c;
  return r;
}

// Gives the same turn as RotationYawPitchRoll, built from half angles. A yaw of 90 degrees alone
// yields about (0, 0.707, 0, 0.707).
Quat QuatFromYawPitchRoll(float yaw, float pitch, float roll) {
  float cy = std::cos(yaw * 0.5f), sy = std::sin(yaw * 0.5f);
  float cp = std::cos(pitch * 0.5f), sp = std::sin(pitch * 0.5f);
  float cr = std::cos(roll * 0.5f), sr = std::sin(roll * 0.5f);
  return {cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr, cy * cp * sr - sy * sp * cr,
          cy * cp * cr + sy * sp * sr};
}

// Expects a unit quaternion; another length would distort the result as well as rotate.
Mat4 RotationQuat(Quat q) {
  Mat4 r;
  r.m[0][0] = 1 - 2 * (q.y * q.y + q.z * q.z);
  r.m[0][1] = 2 * (q.x * q.y + q.z * q.w);
  r.m[0][2] = 2 * (q.x * q.z - q.y * q.w);
  r.m[1][0] = 2 * (q.x * q.y - q.z * q.w);
  r.m[1][1] = 1 - 2 * (q.x * q.x + q.z * q.z);
  r.m[1][2] = 2 * (q.y * q.z + q.x * q.w);
  r.m[2][0] = 2 * (q.x * q.z + q.y * q.w);
  r.m[2][1] = 2 * (q.y * q.z - q.x * q.w);
  r.m[2][2] = 1 - 2 * (q.x * q.x + q.y * q.y);
  return r;
}

Mat4 RotationYawPitchRoll(float yaw, float pitch, float roll) {
  // Roll acts first, then pitch, then yaw.
  return RotationZ(roll) * RotationX(pitch) * RotationY(yaw);
}

Mat4 LookAtLH(Vec3 eye, Vec3 target, Vec3 up) {
  Vec3 z = Normalize(target - eye);
  // The view direction must be non-zero and not parallel to up. Otherwise this cross product is
  // zero, Normalize leaves it so, and the matrix flattens the scene.
  Vec3 x = Normalize(Cross(up, z));
  // Already of unit length, since z and x are unit vectors at right angles.
  Vec3 y = Cross(z, x);
  Mat4 r;
  // The camera axes fill the columns, so transforming a point takes its dot product with each
  // axis; row 3 then brings the eye to the origin.
  r.m[0][0] = x.x, r.m[0][1] = y.x, r.m[0][2] = z.x;
  r.m[1][0] = x.y, r.m[1][1] = y.y, r.m[1][2] = z.y;
  r.m[2][0] = x.z, r.m[2][1] = y.z, r.m[2][2] = z.z;
  r.m[3][0] = -Dot(x, eye), r.m[3][1] = -Dot(y, eye), r.m[3][2] = -Dot(z, eye);
  return r;
}

Mat4 OrthoLH(float width, float height, float zNear, float zFar) {
  Mat4 r;
  r.m[0][0] = 2 / width;
  r.m[1][1] = 2 / height;
  r.m[2][2] = 1 / (zFar - zNear);
  // Maps zNear to 0 and zFar to 1: with 1 and 101, z = 51 gives 0.51 - 0.01 = 0.5.
  r.m[3][2] = zNear / (zNear - zFar);
  return r;
}

Mat4 PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
  float yScale = 1 / std::tan(fovY / 2);
  Mat4 r;
  r.m[0][0] = yScale / aspect;
  r.m[1][1] = yScale;
  r.m[2][2] = zFar / (zFar - zNear);
  // Copies view depth into w, so that the later division by w shrinks distant things and brings
  // depth into 0 to 1.
  r.m[2][3] = 1;
  r.m[3][2] = -zNear * zFar / (zFar - zNear);
  // The identity's 1 left here would make w the depth plus 1.
  r.m[3][3] = 0;
  return r;
}

Vec4 Transform(Vec3 v, const Mat4& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2],
          v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3]};
}

Vec3 TransformCoord(Vec3 v, const Mat4& m) {
  Vec4 t = Transform(v, m);
  // A point with w = 0 has no finite position; it comes out as (0, 0, 0) instead of infinities.
  float inv = t.w != 0 ? 1 / t.w : 0;
  return {t.x * inv, t.y * inv, t.z * inv};
}

// Row 3 is left out, so translation has no effect, and the length is not restored. For surface
// normals under uneven scaling, pass the transposed inverse.
Vec3 TransformNormal(Vec3 v, const Mat4& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

Plane PlaneFromPoints(Vec3 p1, Vec3 p2, Vec3 p3) {
  // The order of the points decides which way the normal faces. Points on one line give a zero
  // normal, which PlaneIntersectLine answers with false.
  Vec3 n = Normalize(Cross(p2 - p1, p3 - p1));
  return {n.x, n.y, n.z, -Dot(n, p1)};
}

bool PlaneIntersectLine(Plane plane, Vec3 p1, Vec3 p2, Vec3& out) {
  Vec3 n{plane.a, plane.b, plane.c};
  Vec3 dir = p2 - p1;
  float denom = Dot(n, dir);
  if (denom == 0) return false;
  // t is not limited to 0 to 1, so the hit may lie outside p1 to p2: for the plane z = 5 and
  // points at z = 1 and z = 3, t is 2.
  float t = -(Dot(n, p1) + plane.d) / denom;
  out = p1 + dir * t;
  return true;
}

bool IntersectTri(Vec3 v0, Vec3 v1, Vec3 v2, Vec3 origin, Vec3 dir, float& u, float& v,
                  float& dist) {
  Vec3 e1 = v1 - v0, e2 = v2 - v0;
  Vec3 p = Cross(dir, e2);
  float det = Dot(e1, p);
  // Zero means the ray runs parallel to the triangle or the triangle has no area. Either sign is
  // accepted, so both faces can be hit.
  if (det == 0) return false;
  float inv = 1 / det;
  Vec3 t = origin - v0;
  float bu = Dot(t, p) * inv;
  if (bu < 0 || bu > 1) return false;
  Vec3 q = Cross(t, e1);
  float bv = Dot(dir, q) * inv;
  // u and v weigh v1 and v2, and v0 gets the rest, so a sum above 1 lies beyond the far edge.
  if (bv < 0 || bu + bv > 1) return false;
  float d = Dot(e2, q) * inv;
  // The hit is behind the origin. The distance counts in lengths of dir, so it is a true distance
  // when dir has unit length.
  if (d < 0) return false;
  u = bu;
  v = bv;
  dist = d;
  return true;
}

bool SphereBoundProbe(Vec3 centre, float radius, Vec3 origin, Vec3 dir) {
  // Solve |origin + t dir - centre| = radius for t and accept a root at t >= 0.
  Vec3 diff = centre - origin;
  float a = LengthSq(dir);
  float b = Dot(diff, dir);
  float c = LengthSq(diff) - radius * radius;
  float disc = b * b - a * c;
  if (a == 0 || disc < 0) return false;
  // The farther root is (b + sqrt(disc)) / a, and a is positive, so its sign shows without
  // dividing. An origin inside the sphere counts as a hit. With a unit dir, radius 1 and the
  // centre 5 ahead, this is 5 + 1; with it 5 behind, -5 + 1 fails.
  return b + std::sqrt(disc) >= 0;
}

bool SegmentMeetsSphere(Vec3 start, Vec3 end, Vec3 centre, float radius) {
  // The nearest point of the segment to the centre, then its distance.
  Vec3 d = end - start;
  float lengthSq = LengthSq(d);
  // Clamping keeps the nearest point between the ends; a segment of no length is tested as its
  // start point.
  float t = lengthSq > 0 ? std::clamp(Dot(centre - start, d) / lengthSq, 0.0f, 1.0f) : 0.0f;
  // Squares are compared to avoid a root, and touching the surface counts as meeting.
  return LengthSq(start + t * d - centre) <= radius * radius;
}
