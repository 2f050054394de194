// Vectors, matrices, quaternions and planes in the game's conventions: row
// vectors (a point is transformed as p * M, so A * B applies A first) and
// left-handed coordinates with y up. The forward direction of yaw h is
// (sin h, 0, cos h).
#pragma once

#include <cmath>

// Half a turn and a whole one, in radians.
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 2 * kPi;

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
};

// The plane a*x + b*y + c*z + d = 0; (a, b, c) is the normal.
struct Plane {
  float a = 0, b = 0, c = 0, d = 0;
};

// m[row][column]; row 3 holds the translation.
struct Mat4 {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return a * s; }
inline Vec3& operator+=(Vec3& a, Vec3 b) { return a = a + b; }
inline Vec3& operator-=(Vec3& a, Vec3 b) { return a = a - b; }
inline Vec3& operator*=(Vec3& a, float s) { return a = a * s; }
inline bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// float to int toward zero as the game always converted, but values past the
// int range (from a file's "1e30") saturate instead of being undefined; NaN is 0.
inline int TruncToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483648.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(v);
}

inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float LengthSq(Vec3 a) { return Dot(a, a); }
inline float Length(Vec3 a) { return std::sqrt(LengthSq(a)); }
// The unit vector along a; the zero vector stays zero.
Vec3 Normalize(Vec3 a);

Mat4 operator*(const Mat4& a, const Mat4& b);
// The general inverse; false (and out untouched) when m is singular.
bool Inverse(const Mat4& m, Mat4& out);
Mat4 Transpose(const Mat4& m);
Mat4 Translation(float x, float y, float z);
Mat4 Scaling(float x, float y, float z);
Mat4 RotationX(float angle);
Mat4 RotationY(float angle);
Mat4 RotationZ(float angle);
// Roll about z, then pitch about x, then yaw about y.
Quat QuatFromYawPitchRoll(float yaw, float pitch, float roll);
Mat4 RotationQuat(Quat q);
Mat4 RotationYawPitchRoll(float yaw, float pitch, float roll);
Mat4 LookAtLH(Vec3 eye, Vec3 target, Vec3 up);
Mat4 OrthoLH(float width, float height, float zNear, float zFar);
// fovY in radians; aspect is width / height.
Mat4 PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);

// (v.x, v.y, v.z, 1) * m.
Vec4 Transform(Vec3 v, const Mat4& m);
// Transform followed by the division by w.
Vec3 TransformCoord(Vec3 v, const Mat4& m);
// (v.x, v.y, v.z, 0) * m: directions and normals.
Vec3 TransformNormal(Vec3 v, const Mat4& m);

// The plane through three points, normal = normalised (p2 - p1) x (p3 - p1).
Plane PlaneFromPoints(Vec3 p1, Vec3 p2, Vec3 p3);
inline float PlaneDotCoord(Plane p, Vec3 v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }
// Where the line through p1 and p2 meets the plane; false when they are parallel.
bool PlaneIntersectLine(Plane plane, Vec3 p1, Vec3 p2, Vec3& out);
// Ray against triangle (v0, v1, v2). On a hit, the point is v0 + u (v1 - v0) +
// v (v2 - v0) and lies dist times dir from origin (dist >= 0).
bool IntersectTri(Vec3 v0, Vec3 v1, Vec3 v2, Vec3 origin, Vec3 dir, float& u, float& v,
                  float& dist);
// Whether the ray from origin along dir meets the sphere.
bool SphereBoundProbe(Vec3 centre, float radius, Vec3 origin, Vec3 dir);
// Whether the segment from start to end comes within radius of centre; false
// for coordinates that are not numbers.
bool SegmentMeetsSphere(Vec3 start, Vec3 end, Vec3 centre, float radius);
