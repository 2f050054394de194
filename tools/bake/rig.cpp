/*
 * Builds a triangle surface whose vertices each belong to a numbered part, then poses it with one
 * placement per part. Tube and Box append vertices through Add and wind their faces through
 * Triangle; Posed only reads those lists, so a mesh is built once and can be posed repeatedly.
 * Joint and Aligning make placements, and Then chains them.
 */
#include "rig.h"

#include <cmath>
#include <utility>

namespace bake {

namespace {


// The arguments are the images of the x, y and z axes, that is, the matrix columns.
Affine Rotation(Vec3 x, Vec3 y, Vec3 z) {
  Affine r;
  r.column[0] = x;
  r.column[1] = y;
  r.column[2] = z;
  return r;
}

// Rodrigues' turn about a unit axis by the angle whose cosine and sine are given.
Vec3 TurnAbout(Vec3 v, Vec3 axis, float c, float s) {
  return c * v + s * Cross(axis, v) + (Dot(axis, v) * (1 - c)) * axis;
}

}  // namespace

// The columns are directions, so b only turns them; a's offset is a point, so it takes b's
// translation too.
Affine Then(const Affine& a, const Affine& b) {
  Affine r;
  for (int i = 0; i < 3; ++i) r.column[i] = b.Turn(a.column[i]);
  r.offset = b.Apply(a.offset);
  return r;
}

Affine Joint(Vec3 pivot, float swing, float roll, float twist) {
  float a = swing * kRadiansPerDegree, b = roll * kRadiansPerDegree, t = twist * kRadiansPerDegree;
  // At swing = 90 the y axis goes to (0, 0, -1), so a limb hanging along -y ends up along +z.
  Affine turn = Then(Then(Rotation({1, 0, 0}, {0, std::cos(a), -std::sin(a)},
                                   {0, std::sin(a), std::cos(a)}),
                          Rotation({std::cos(b), -std::sin(b), 0}, {std::sin(b), std::cos(b), 0},
                                   {0, 0, 1})),
                     Rotation({std::cos(t), 0, -std::sin(t)}, {0, 1, 0}, {std::sin(t), 0, std::cos(t)}));
  // Chosen so that Apply(pivot) gives back pivot.
  turn.offset = pivot - turn.Turn(pivot);
  return turn;
}

Affine Aligning(Vec3 pivot, Vec3 from, Vec3 newPivot, Vec3 to) {
  Vec3 a = Normalize(from), b = Normalize(to);
  Vec3 axis = Cross(a, b);
  float s = Length(axis), c = Dot(a, b);
  Affine r;
  // Near-parallel directions have no usable cross product to normalise: equal ones keep the
  // identity columns, opposite ones take the branch below.
  if (s > 1e-6f) {
    axis = (1 / s) * axis;
    for (int i = 0; i < 3; ++i) r.column[i] = TurnAbout(r.column[i], axis, c, s);
  } else if (c < 0) {
    // Opposite: half a turn about any axis across them.
    Vec3 across = Normalize(std::fabs(a.x) < 0.9f ? Cross(a, {1, 0, 0}) : Cross(a, {0, 1, 0}));
    for (int i = 0; i < 3; ++i) r.column[i] = TurnAbout(r.column[i], across, -1, 0);
  }
  // Cancels where the turn takes pivot, so Apply(pivot) lands on newPivot.
  r.offset = newPivot - r.Turn(pivot);
  return r;
}

// A negative normal makes the vertex collect its own; otherwise it uses the one gathered at that
// index.
int RiggedMesh::Add(int part, Vec3 p, float u, float v, int normal) {
  int index = int(vertices.size());
  vertices.push_back({p, u, v, part, normal < 0 ? index : normal});
  return index;
}

void RiggedMesh::Triangle(int a, int b, int c, Vec3 outward) {
  Vec3 pa = vertices[size_t(a)].position;
  Vec3 n = Cross(vertices[size_t(b)].position - pa, vertices[size_t(c)].position - pa);
  // Swapping two corners reverses the winding, so callers may pass them in either order. Only the
  // sign of the dot product counts, so outward need not have unit length.
  if (Dot(n, outward) < 0) std::swap(b, c);
  triangles.push_back({{a, b, c}, {a, b, c}});
}

void RiggedMesh::Tube(int part, Vec3 start, Vec3 end, Vec3 front, const std::vector<Ring>& rings,
                      int sides, UvRect uv) {
  Vec3 axis = end - start;
  float length = Length(axis);
  axis = (1 / length) * axis;
  // Drops the part of front that lies along the axis, leaving the cross-sections square to it. So
  // front must not be parallel to the axis, and start and end must differ.
  Vec3 ahead = Normalize(front - Dot(front, axis) * axis);
  Vec3 side = Cross(axis, ahead);
  const int columns = sides + 1;  // the last repeats the first with u = 1
  const int first = int(vertices.size());
  for (const Ring& ring : rings) {
    Vec3 centre = start + (length * ring.at) * axis;
    for (int c = 0; c < columns; ++c) {
      // Column 0 at the back, the front in the middle of the rectangle.
      float phi = -kPi / 2 + 2 * kPi * float(c) / float(sides);
      Vec3 p = centre + (ring.side * std::cos(phi)) * side + (ring.front * std::sin(phi)) * ahead;
      float u = uv.u0 + (uv.u1 - uv.u0) * float(c) / float(sides);
      float v = uv.v1 - (uv.v1 - uv.v0) * ring.at;
      // The last column lies on column 0 but needs its own u. Before this call the size is the
      // ring's first index plus sides, so subtracting sides names column 0, whose normal it
      // shares.
      Add(part, p, u, v, c == sides ? int(vertices.size()) - sides : -1);
    }
  }
  // With 8 sides there are 9 columns, so ring 2, column 3 is first + 21.
  auto at = [&](size_t ring, int c) { return first + int(ring) * columns + c; };
  for (size_t r = 0; r + 1 < rings.size(); ++r)
    for (int c = 0; c < sides; ++c) {
      int a = at(r, c), b = at(r, c + 1), d = at(r + 1, c + 1), e = at(r + 1, c);
      Vec3 middle = 0.25f * (vertices[size_t(a)].position + vertices[size_t(b)].position +
                             vertices[size_t(d)].position + vertices[size_t(e)].position);
      // From the nearest point on the axis to the quad's middle, which points away from the tube's
      // core.
      Vec3 out = middle - (start + Dot(middle - start, axis) * axis);
      Triangle(a, b, d, out);
      Triangle(a, d, e, out);
    }
  float middleU = 0.5f * (uv.u0 + uv.u1);
  int bottom = Add(part, start, middleU, uv.v1), top = Add(part, end, middleU, uv.v0);
  // Needs at least one ring; with none, the unsigned subtraction would wrap round.
  size_t last = rings.size() - 1;
  for (int c = 0; c < sides; ++c) {
    // The caps reuse the wall's ring vertices, so normals blend across the rim instead of breaking
    // there as on a box.
    Triangle(bottom, at(0, c), at(0, c + 1), -1 * axis);
    Triangle(top, at(last, c), at(last, c + 1), axis);
  }
}

void RiggedMesh::Box(int part, Vec3 lo, Vec3 hi, UvRect uv) {
  // Corners by bits: 1 = +x, 2 = +y, 4 = +z.
  const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  const Vec3 normals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  const float us[4] = {uv.u0, uv.u0, uv.u1, uv.u1}, vs[4] = {uv.v1, uv.v0, uv.v0, uv.v1};
  // Faces share no vertices, 24 in all, so each corner keeps its face's normal and the edges stay
  // sharp.
  for (int f = 0; f < 6; ++f) {
    int v[4];
    for (int k = 0; k < 4; ++k) {
      // Corner 6 is 2 + 4, which picks lo.x, hi.y and hi.z.
      int i = faces[f][k];
      v[k] = Add(part, {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}, us[k], vs[k]);
    }
    Triangle(v[0], v[1], v[2], normals[f]);
    Triangle(v[0], v[2], v[3], normals[f]);
  }
}

// Needs a placement for every part number in use, as the index is not checked.
MeshFileSource RiggedMesh::Posed(const std::vector<Affine>& parts, const std::string& texture) const {
  MeshFileSource::SubMesh sub;
  sub.material = 0;
  for (const Vertex& v : vertices)
    sub.vertices.push_back({parts[size_t(v.part)].Apply(v.position), v.u, v.v});
  // Each vertex gathers the normals of the triangles round it, weighted by
  // their area; seam vertices gather into the one they share.
  std::vector<Vec3> sum(vertices.size());
  for (const MeshFileSource::Triangle& t : triangles) {
    Vec3 a = sub.vertices[size_t(t.vertex[0])].position;
    // Left unnormalised: its length is twice the triangle's area, which gives the weighting.
    Vec3 n = Cross(sub.vertices[size_t(t.vertex[1])].position - a,
                   sub.vertices[size_t(t.vertex[2])].position - a);
    for (int32_t i : t.vertex) sum[size_t(vertices[size_t(i)].normal)] += n;
  }
  for (const Vertex& v : vertices) {
    Vec3 n = sum[size_t(v.normal)];
    // Where the sum nearly vanishes, as with triangles of no area, there is no direction to
    // normalise, so up stands in.
    sub.normals.push_back(LengthSq(n) > 1e-12f ? Normalize(n) : Vec3{0, 1, 0});
  }
  sub.triangles = triangles;
  MeshFileSource source;
  source.subMeshes.push_back(std::move(sub));
  MeshMaterial material;
  material.textureFile = texture;
  source.materials.push_back(material);
  return source;
}

}  // namespace bake
