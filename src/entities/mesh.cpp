/*
 * Loads a mesh file into vertex and index buffers and materials, draws it, and tests it against
 * the view and against line segments. Load parses the whole file before filling any member, and a
 * failure leaves the mesh without geometry or materials. DrawStatic draws submeshes at once or
 * hands those with alpha to the device's transparent queue. Hit tests read the separate collision
 * triangles, not the buffers: SegmentTest first rejects by the bounding sphere, then
 * SegmentTestGroups looks for the nearest triangle.
 */
#include "entities/mesh.h"

#include <cstdio>
#include <cstring>

#include "render/graphics_device.h"
#include "files/paths.h"

namespace {

// Texture files named by a mesh live beside it: for "..\art\crate.s3d" the
// name "crate.bmp" means "..\art\crate.bmp".
std::string BesideMesh(std::string_view meshPath, const std::string& name) {
  size_t sep = meshPath.find_last_of("\\/");
  if (sep == std::string_view::npos || sep == 0) return name;
  return std::string(meshPath.substr(0, sep + 1)) + name;
}

// Nothing is nearer than this; the first candidate always beats it.
constexpr float kFarAway = 400000000.0f;

}  // namespace

void Mesh::Release() {
  path.clear();
  subMeshes.clear();
  collision.clear();
  materials.clear();
  box = {};
  radius = 0;
}

bool Mesh::Load(std::string_view meshPath, GraphicsDevice& device, bool keyframeFlag) {
  Release();
  std::string bytes;
  MeshFileData data;
  std::string error;
  bool read = paths::ReadFile(meshPath, bytes);
  if (!read) error = "cannot be read";
  if (!read || !ReadMeshFile(bytes, data, error)) {
    // The debugger output tells level makers which file failed and why.
    std::fprintf(stderr, "Mesh %.*s: %s\n", int(meshPath.size()), meshPath.data(), error.c_str());
    return false;
  }
  path = meshPath;
  keyframe = keyframeFlag;
  box = data.box;
  radius = data.radius;
  collision = std::move(data.collision);
  subMeshes.resize(data.subMeshes.size());
  for (size_t i = 0; i < data.subMeshes.size(); ++i) {
    const MeshFileSubMesh& sub = data.subMeshes[i];
    SubMesh& s = subMeshes[i];
    s.vertexCount = static_cast<int>(sub.vertices.size());
    s.triangleCount = static_cast<int>(sub.indices.size() / 3);
    s.material = sub.material;
    s.sphere = sub.sphere;
    // An empty submesh keeps its place in the list but gets no buffers.
    if (s.vertexCount == 0 || s.triangleCount == 0) continue;
    // Keyframe meshes are written once into static buffers.
    if (!s.vertices.Init(&device, kFvfMeshVertex, sizeof(MeshVertex), s.vertexCount, false,
                         !keyframe, PrimitiveType::TriangleList) ||
        !s.indices.Init(&device, static_cast<int>(sub.indices.size()))) {
      Release();
      return false;
    }
    void* v = s.vertices.Lock();
    uint16_t* x = s.indices.Lock();
    if (!v || !x) {
      Release();
      return false;
    }
    std::memcpy(v, sub.vertices.data(), sub.vertices.size() * sizeof(MeshVertex));
    std::memcpy(x, sub.indices.data(), sub.indices.size() * sizeof(uint16_t));
    s.vertices.Unlock();
    s.indices.Unlock();
  }
  for (MeshMaterial& m : data.materials) {
    Material material;
    material.texturePath = BesideMesh(meshPath, m.textureFile);
    if (!m.alphaFile.empty()) material.alphaPath = BesideMesh(meshPath, m.alphaFile);
    if (!m.textureFile.empty())
      material.texture = device.Textures().FindOrLoad(material.texturePath, material.alphaPath);
    // The move comes last because the texture and alpha names are read from m above.
    material.file = std::move(m);
    materials.push_back(std::move(material));
  }
  return true;
}

int Mesh::TextureOf(const SubMesh& sub) const {
  // A submesh without a material yields -1; any other index must name an entry of materials.
  return sub.material < 0 ? -1 : materials[sub.material].texture;
}

void Mesh::DrawStatic(GraphicsDevice& device, const Vec3* eye, const Placement* object,
                      bool noQueue) {
  for (SubMesh& sub : subMeshes) {
    if (sub.triangleCount == 0) continue;
    int texture = TextureOf(sub);
    device.SetTextureByIndex(texture, 0);
    // Queueing needs both eye and object, so a caller that leaves either null gets alpha submeshes
    // drawn at once. The index is checked first because -1 names no texture to ask about.
    if (texture >= 0 && device.Textures().HasAlpha(texture) && eye && object && !noQueue) {
      device.QueueTransparentMesh(&sub.vertices, *eye, PlacementMatrix(*object), object->position,
                                  &sub.indices);
      continue;
    }
    device.DrawBuffers(sub.vertices, &sub.indices, PrimitiveType::TriangleList, 0, 0);
  }
}

// One submesh sphere that is not outside the view is enough; a mesh without submeshes is not
// visible.
bool Mesh::IsVisible(GraphicsDevice& device, Vec3 position) const {
  for (const SubMesh& sub : subMeshes)
    if (device.SphereTest(sub.sphere.centre + position, sub.sphere.radius) != kCullOutside)
      return true;
  return false;
}

bool Mesh::SegmentTest(const ModelTransform& placed, Vec3 worldStart, Vec3 worldEnd,
                       HitRecord& hit) const {
  // Every vertex lies within radius of the model's origin, wherever the
  // placement turns it; the slack covers the rounding of the model-space test.
  constexpr float kSlack = 1;
  const Mat4& w = placed.world;
  // The fourth row of the matrix holds the translation, which is where the model's origin lands in
  // the world.
  const Vec3 origin{w.m[3][0], w.m[3][1], w.m[3][2]};
  if (!SegmentMeetsSphere(worldStart, worldEnd, origin, radius + kSlack)) return false;
  return SegmentTestGroups(collision, placed, worldStart, worldEnd, hit);
}

// Moves the segment into model space once instead of moving every triangle into the world; only
// the corners of the winning triangle are transformed. That needs the inverse, so a placement
// without one is never hit. On a miss, hit is left untouched.
bool SegmentTestGroups(const std::vector<CollisionGroup>& collision, const ModelTransform& placed,
                       Vec3 worldStart, Vec3 worldEnd, HitRecord& hit) {
  if (!placed.invertible) return false;
  const Mat4& world = placed.world;
  Vec3 start = TransformCoord(worldStart, placed.toModel);
  Vec3 end = TransformCoord(worldEnd, placed.toModel);
  Vec3 d = end - start;
  float length = Length(d);
  // A segment of no length has no direction and crosses nothing.
  if (!(length > 0)) return false;
  Vec3 dir = d * (1 / length);

  float nearest = kFarAway;
  const Vec3* best = nullptr;
  float bestU = 0, bestV = 0;
  for (const CollisionGroup& group : collision) {
    // Probing from both ends keeps a group only if its sphere lies along the segment from either
    // side; a ray from start alone would also accept spheres beyond end.
    if (!SphereBoundProbe(group.sphere.centre, group.sphere.radius, start, dir) ||
        !SphereBoundProbe(group.sphere.centre, group.sphere.radius, end, -dir))
      continue;
    const Vec3* v = group.vertices.data();
    for (size_t i = 0; i + 3 <= group.vertices.size(); i += 3) {
      float u, w, dist;
      if (!IntersectTri(v[i], v[i + 1], v[i + 2], start, dir, u, w, dist)) continue;
      // dir has unit length, so dist compares directly with length. With length 10, a triangle at
      // 12 is dropped, one at 7 is kept, another at 7 loses the tie and one at 4 replaces it.
      if (dist > length || dist >= nearest) continue;
      nearest = dist;
      best = v + i;
      bestU = u;
      bestV = w;
    }
  }
  if (!best) return false;
  // The weights are relative to the first corner: bestU 0.25 and bestV 0.5 leave 0.25 for best[0].
  Vec3 p = best[0] + bestU * (best[1] - best[0]) + bestV * (best[2] - best[0]);
  Vec3 w0 = TransformCoord(best[0], world);
  Vec3 w1 = TransformCoord(best[1], world);
  Vec3 w2 = TransformCoord(best[2], world);
  // Building the plane from the transformed corners keeps the normal perpendicular to the triangle
  // even under uneven scaling.
  Plane plane = PlaneFromPoints(w0, w1, w2);
  hit.point = TransformCoord(p, world);
  hit.normal = Normalize({plane.a, plane.b, plane.c});
  // distance and segment stay in model space, unlike point and normal: at scale 2, a hit 10 world
  // units from the start has distance 5.
  hit.distance = nearest;
  hit.segment = d;
  return true;
}
