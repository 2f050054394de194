#include "entities/animated_model.h"

#include <algorithm>
#include <climits>

#include "entities/mesh_manager.h"
#include "platform/paths.h"

float ParseDurationLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  long long ms = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
    ms = std::min<long long>(ms * 10 + (line[i] - '0'), INT_MAX);
  return static_cast<float>(negative ? -ms : ms) * 0.001f;
}

std::vector<AnimationListRecord> ReadAnimationList(std::string_view text) {
  std::vector<AnimationListRecord> records;
  std::string lines[4];
  int line = 0;
  for (size_t i = 0; i < text.size(); ++i) {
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
  device = &dev;
  meshManager = &manager;
  records.clear();
  current = next = 0;
  targetName.clear();
  elapsed = 0;
  duration = 1;
  std::string text;
  if (!paths::ReadFile(listPath, text)) return false;
  for (const AnimationListRecord& r : ReadAnimationList(text))
    AddKeyframe(r.name, r.meshFile, r.nextName, r.seconds);
  return true;
}

void AnimatedModel::AddKeyframe(std::string_view name, std::string_view meshFile,
                                std::string_view nextName, float seconds) {
  KeyframeRecord r;
  r.name = name;
  r.meshFile = meshFile;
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
  next = std::max(Find(name), 0);
  if (seconds != -1.0f) {
    elapsed = 0;
    duration = seconds;
  }
}

void AnimatedModel::Advance(float dt) {
  if (records.empty()) return;
  elapsed += dt;
  if (elapsed < duration) return;
  elapsed = 0;
  current = next;
  next = Find(records[current].nextName);
  if (next < 0) {
    next = 0;
    targetName = records[0].name;
  } else {
    targetName = records[current].nextName;
    duration = records[next].duration;
  }
}

float AnimatedModel::BlendFactor() const {
  // A morph of no length (or a nonsense one) is already at its start: the
  // keyframe switches at the next Advance.
  if (!(duration > 0)) return 0;
  return std::clamp(elapsed / duration, 0.0f, 1.0f);
}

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
  auto mix = [t](Vec3 p, Vec3 q) { return p * (1 - t) + q * t; };
  return {mix(a->Box().min, b->Box().min), mix(a->Box().max, b->Box().max)};
}

float AnimatedModel::GetRadius() const {
  const Mesh* a = MeshOf(current);
  if (!a) return 0;
  const Mesh* b = MeshOf(next);
  if (!b || b == a) return a->Radius();
  float t = BlendFactor();
  return a->Radius() * (1 - t) + b->Radius() * t;
}

bool AnimatedModel::IsVisible(GraphicsDevice& dev, Vec3 position) const {
  const Mesh* a = MeshOf(current);
  return a && a->IsVisible(dev, position);
}

bool AnimatedModel::SegmentTest(const Placement& placement, const Segment& segment,
                                HitRecord& hit) const {
  const Mesh* a = MeshOf(current);
  return a && a->SegmentTest(PlacementMatrix(placement), segment.start, segment.end, hit);
}
