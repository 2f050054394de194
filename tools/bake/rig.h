// Meshes that move in parts: a figure's limbs or a weapon's pieces. The
// surface is built once, every vertex belonging to one part; each keyframe
// then places the parts anew. So every keyframe has the same vertices in the
// same order, as the keyframe morph needs, and its normals are smoothed again
// over the moved surface.
#pragma once

#include <string>
#include <vector>

#include "entities/mesh_file.h"
#include "math/math3d.h"

namespace bake {

inline constexpr float kRadiansPerDegree = 0.017453292f;

// A rotation and a translation: p' = rotation(p) + offset.
struct Affine {
  Vec3 column[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vec3 offset;

  Vec3 Turn(Vec3 v) const { return v.x * column[0] + v.y * column[1] + v.z * column[2]; }
  Vec3 Apply(Vec3 p) const { return Turn(p) + offset; }
};

// First a, then b.
Affine Then(const Affine& a, const Affine& b);
// Turns about a pivot, degrees: swing (about x) brings a hanging limb forward
// (+z) for positive angles, roll (about z) brings it towards +x, twist (about
// y) turns +z towards +x. Swing first, then roll, then twist.
Affine Joint(Vec3 pivot, float swing, float roll = 0, float twist = 0);
// The shortest turn that brings direction from onto direction to, about a
// pivot that is then moved to newPivot.
Affine Aligning(Vec3 pivot, Vec3 from, Vec3 newPivot, Vec3 to);

// A rectangle of the texture, 0..1, v downwards.
struct UvRect {
  float u0, v0, u1, v1;
};

// One cross-section of a tube: where along the axis (0 at its start, 1 at
// its end) and its half widths across (side) and along the front.
struct Ring {
  float at, side, front;
};

class RiggedMesh {
 public:
  // A closed tube from start to end through the rings, with a cap vertex at
  // each end; front names the direction of the cross-sections' front half
  // (the middle of the texture rectangle), which faces it. The texture wraps
  // round once, its top row at the end.
  void Tube(int part, Vec3 start, Vec3 end, Vec3 front, const std::vector<Ring>& rings,
            int sides, UvRect uv);
  // A box with flat faces, the rectangle on every face.
  void Box(int part, Vec3 lo, Vec3 hi, UvRect uv);
  int TriangleCount() const { return int(triangles.size()); }

  // The surface with every part moved by its placement.
  MeshFileSource Posed(const std::vector<Affine>& parts, const std::string& texture) const;

 private:
  struct Vertex {
    Vec3 position;
    float u, v;
    int part;
    int normal;  // the vertex whose normal it shares (seams share one)
  };
  int Add(int part, Vec3 p, float u, float v, int normal = -1);
  // Wound clockwise seen from outside, as the game's left-handed meshes are.
  void Triangle(int a, int b, int c, Vec3 outward);

  std::vector<Vertex> vertices;
  std::vector<MeshFileSource::Triangle> triangles;
};

}  // namespace bake
