/*
 * Turns the text of an animation list into keyframe records and plays them as a chain of morphs.
 * Load fills the records and stores the mesh manager, through which the meshes are fetched later.
 * Advance moves the time on and steps the pair of current and next keyframe, while SetNext
 * redirects the chain from outside. Bounds and drawing take both meshes and the blend factor from
 * that shared state, whereas the visibility and segment tests use the current mesh alone.
 */
#include "entities/animated_model.h"

#include <algorithm>
#include <climits>

#include "entities/mesh_manager.h"
#include "render/graphics_device.h"
#include "files/file_errors.h"
#include "files/paths.h"

// " 1500" gives 1.5 and "-250ms" gives -0.25.
float ParseDurationLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  long long ms = 0;
  // Capped at INT_MAX after each digit, so a long row of digits cannot overflow.
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
    ms = std::min<long long>(ms * 10 + (line[i] - '0'), INT_MAX);
  return static_cast<float>(negative ? -ms : ms) * 0.001f;
}

// Characters collect in four line buffers, and the line break after the fourth completes a record.
// A fourth line with no break after it therefore does not count.
std::vector<AnimationListRecord> ReadAnimationList(std::string_view text) {
  std::vector<AnimationListRecord> records;
  std::string lines[4];
  int line = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR is dropped only directly before an LF; elsewhere it stays part of the line.
    char c = text[i];
    // Lines may end in CR LF, as the game's tools write them.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c != '\n') {
      lines[line] += c;
      continue;
    }
    if (++line < 4) continue;
    records.push_back({lines[0], lines[1], lines[2], ParseDurationLine(lines[3])});
    for (std::string& l : lines) l.clear();
    line = 0;
  }
  return records;
}

bool AnimatedModel::Load(GraphicsDevice& dev, MeshManager& manager, std::string_view listPath) {
  // Both pointers are kept, not owned, so the device and the manager must outlive their use by the
  // model.
  device = &dev;
  meshManager = &manager;
  // The old state is cleared before the file is read, so a failed load leaves nothing of the
  // previous animation behind.
  records.clear();
  current = next = 0;
  targetName.clear();
  elapsed = 0;
  // With current and next both 0, the first keyframe is held for one second before Advance goes on
  // to its successor.
  duration = 1;
  std::string text, why;
  if (!paths::ReadFile(listPath, text, &why)) {
    FileErrors::Report(listPath, why);
    return false;
  }
  const std::vector<AnimationListRecord> list = ReadAnimationList(text);
  if (list.empty()) FileErrors::Report(listPath, "no whole animation record (four lines each)");
  for (const AnimationListRecord& r : list) AddKeyframe(r.name, r.meshFile, r.nextName, r.seconds);
  return true;
}

void AnimatedModel::AddKeyframe(std::string_view name, std::string_view meshFile,
                                std::string_view nextName, float seconds) {
  KeyframeRecord r;
  r.name = name;
  r.meshFile = meshFile;
  // Without a manager the slot is -1, and MeshOf gives no mesh.
  r.mesh = meshManager ? meshManager->Acquire(meshFile, true) : -1;
  r.nextName = nextName;
  r.duration = seconds;
  records.push_back(std::move(r));
}

int AnimatedModel::Find(std::string_view name) const {
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].name == name) return static_cast<int>(i);
  return -1;
}

void AnimatedModel::SetNext(std::string_view name, float seconds) {
  targetName = name;
  // An unknown name falls back to record 0, though targetName keeps the name that was asked for.
  // With no records the index is still 0, which MeshOf and Advance check for.
  next = std::max(Find(name), 0);
  // At -1.0 the elapsed time and duration are left alone, so the new target takes over at the
  // progress already reached.
  if (seconds != -1.0f) {
    elapsed = 0;
    duration = seconds;
  }
}

void AnimatedModel::Advance(float dt) {
  if (records.empty()) return;
  elapsed += dt;
  if (elapsed < duration) return;
  // The time beyond the end is dropped, and one call makes at most one step: with a duration of
  // 0.1 and a dt of 0.25, the other 0.15 is lost.
  elapsed = 0;
  current = next;
  next = Find(records[current].nextName);
  // A successor that is not in the list leads back to the first record, and the duration of the
  // last morph stays in force.
  if (next < 0) {
    next = 0;
    targetName = records[0].name;
  } else {
    targetName = records[current].nextName;
    // A record's duration is the length of the morph towards it, so it is read from the next
    // record and not from the current one.
    duration = records[next].duration;
  }
}

float AnimatedModel::BlendFactor() const {
  // A morph of no length (or a nonsense one) is already at its start: the
  // keyframe switches at the next Advance.
  if (!(duration > 0)) return 0;
  return std::clamp(elapsed / duration, 0.0f, 1.0f);
}

// Covers a missing manager and an index out of range, including 0 in an empty list, so callers
// need to test just the pointer.
const Mesh* AnimatedModel::MeshOf(int record) const {
  if (!meshManager || record < 0 || record >= static_cast<int>(records.size())) return nullptr;
  return meshManager->Get(records[record].mesh);
}

BoundingBox AnimatedModel::GetBox() const {
  const Mesh* a = MeshOf(current);
  if (!a) return {};
  const Mesh* b = MeshOf(next);
  if (!b || b == a) return a->Box();
  float t = BlendFactor();
  // Vertices blended with the same weights stay inside the mixed corners. At t 0.25, tops of 8 and
  // 12 give 9.
  auto mix = [t](Vec3 p, Vec3 q) { return p * (1 - t) + q * t; };
  return {mix(a->Box().min, b->Box().min), mix(a->Box().max, b->Box().max)};
}

void AnimatedModel::BoundsAt(Vec3 position, BoundingBox& box, BoundingSphere& sphere) const {
  BoundingBox b = GetBox();
  box.min = position + b.min;
  box.max = position + b.max;
  // Takes the model's origin as its foot: standing at y 10 with its top at 6, the centre is at 13.
  sphere.centre = {position.x, position.y + 0.5f * b.max.y, position.z};
  sphere.radius = GetRadius() + 4;
}

float AnimatedModel::GetRadius() const {
  const Mesh* a = MeshOf(current);
  if (!a) return 0;
  const Mesh* b = MeshOf(next);
  if (!b || b == a) return a->Radius();
  float t = BlendFactor();
  return a->Radius() * (1 - t) + b->Radius() * t;
}

// Tests the mesh the morph comes from, not the blended pose; SegmentTest does the same.
bool AnimatedModel::IsVisible(GraphicsDevice& dev, Vec3 position) const {
  const Mesh* a = MeshOf(current);
  return a && a->IsVisible(dev, position);
}

bool AnimatedModel::SegmentTest(const ModelTransform& placed, const Segment& segment,
                                HitRecord& hit) const {
  const Mesh* a = MeshOf(current);
  return a && a->SegmentTest(placed, segment.start, segment.end, hit);
}

namespace {

// The four rows fill four constant registers in a row, from first to first + 3.
void SetMatrixConstants(RenderBackend& backend, int first, const Mat4& m) {
  // Row by row, as stored: the shader multiplies the row vector itself.
  backend.SetVertexShaderConstant(first, &m.m[0][0], 4);
}

}  // namespace

// The early returns come before the first render state is set, so leaving there needs no
// restoring.
void AnimatedModel::Draw(GraphicsDevice& dev, const Mat4& world) const {
  const Mesh* a = MeshOf(current);
  if (!a) return;
  const Mesh* b = MeshOf(next);
  // Without a pose to go to, the model holds the one it has.
  if (!b) b = a;
  // Sub-meshes are paired by index, so both poses need the same number of them.
  if (a->SubMeshCount() != b->SubMeshCount()) return;
  Mat4 inverseWorld;
  if (!Inverse(world, inverseWorld)) return;

  RenderBackend& backend = dev.Backend();
  // The manager cannot be null here, as MeshOf has already given a mesh through it.
  GpuVertexShader* shader = meshManager->VertexShader();
  dev.SelectVertexProcessing(true);
  backend.SetVertexShader(shader);
  if (shader) {
    Mat4 wvp = world * backend.GetTransform(TransformType::View) *
               backend.GetTransform(TransformType::Projection);
    // The registers must match the shader: 0 to 3 hold the combined matrix, 5 to 8 the inverse
    // world matrix and 9 the blend weights.
    SetMatrixConstants(backend, 0, wvp);
    SetMatrixConstants(backend, 5, inverseWorld);
    float t = BlendFactor();
    const float blend[4] = {t, 1 - t, 0, 0};
    backend.SetVertexShaderConstant(9, blend, 1);
  } else {
    // No shader: the fixed-function pipeline draws the pose the model comes from.
    backend.SetFvf(kFvfMeshVertex);
    dev.SetWorldTransform(world);
  }

  backend.SetRenderState(RenderState::Lighting, 0);
  backend.SetRenderState(RenderState::AlphaBlendEnable, 0);
  backend.SetRenderState(RenderState::FogEnable, 0);
  for (int i = 0; i < a->SubMeshCount(); ++i) {
    const Mesh::SubMesh& from = a->GetSubMesh(i);
    if (from.triangleCount == 0) continue;
    // A pose whose sub-mesh does not match vertex for vertex is not blended.
    const Mesh::SubMesh& to = b->GetSubMesh(i).vertexCount == from.vertexCount ? b->GetSubMesh(i) : from;
    backend.SetIndices(from.indices.Buffer());
    dev.SetTextureByIndex(a->TextureOf(from), 0);
    backend.SetStreamSource(0, from.vertices.Buffer(), sizeof(MeshVertex));
    backend.SetStreamSource(1, to.vertices.Buffer(), sizeof(MeshVertex));
    backend.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, from.vertexCount, 0,
                                 from.indices.IndexCount() / 3);
    dev.AddPolygons(from.indices.IndexCount() / 3);
    // Both streams are released, so that later drawing does not find the second one still bound.
    backend.SetStreamSource(0, nullptr, 0);
    backend.SetStreamSource(1, nullptr, 0);
  }
  // These three states are set to 1, not to what they were before, so the caller finds them on
  // after Draw.
  backend.SetRenderState(RenderState::AlphaBlendEnable, 1);
  backend.SetRenderState(RenderState::Lighting, 1);
  backend.SetRenderState(RenderState::FogEnable, 1);
  // Fixed-function drawing after this must not run the keyframe shader.
  backend.SetVertexShader(nullptr);
}
