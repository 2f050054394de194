// Keyframe morphing: an animation list names keyframes (each a mesh file), the
// keyframe that follows each one and how long the morph towards it takes. The
// model blends the mesh it comes from with the one it goes to on the graphics
// card, with the keyframe vertex shader of the mesh manager.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "entities/bounds.h"

class GraphicsDevice;
class MeshManager;
class Mesh;

// One four-line record of an animation list file.
struct AnimationListRecord {
  std::string name;
  std::string meshFile;
  std::string nextName;
  float seconds = 0;
};

// The records of an animation list file's text; an incomplete last record is
// dropped. Never fails: any text gives some list.
std::vector<AnimationListRecord> ReadAnimationList(std::string_view text);
// The duration line: milliseconds as a decimal integer (leading blanks and a
// sign allowed, parsing stops at the first non-digit, no digits gives 0), in
// seconds.
float ParseDurationLine(std::string_view line);

struct KeyframeRecord {
  std::string name;
  std::string meshFile;
  int mesh = -1;  // slot in the mesh manager
  std::string nextName;
  float duration = 0;  // seconds
};

class AnimatedModel {
 public:
  // Reads the animation list file; false if it cannot be opened (the model then
  // has no records). Either, and a list without records, is reported.
  bool Load(GraphicsDevice& device, MeshManager& meshManager, std::string_view listPath);
  void AddKeyframe(std::string_view name, std::string_view meshFile, std::string_view nextName,
                   float seconds);
  // The first record with this name, compared with regard to letter case; -1.
  int Find(std::string_view name) const;
  // Morphs towards the named keyframe (the first one when there is none). With
  // seconds -1.0 the running morph goes on towards it; otherwise a morph of
  // that length starts.
  void SetNext(std::string_view name, float seconds);
  void Advance(float dt);

  // Bounds blended between the two keyframes; zero without a current mesh.
  BoundingBox GetBox() const;
  float GetRadius() const;
  // An entity's bounds with this model standing at `position`: the box moved
  // there, and a sphere 4 units wider than the model centred half-way up it.
  void BoundsAt(Vec3 position, BoundingBox& box, BoundingSphere& sphere) const;
  // Morph progress t in [0, 1].
  float BlendFactor() const;

  bool IsVisible(GraphicsDevice& device, Vec3 position) const;
  bool SegmentTest(const ModelTransform& placed, const Segment& segment, HitRecord& hit) const;
  void Draw(GraphicsDevice& device, const Mat4& world) const;

  const std::vector<KeyframeRecord>& Records() const { return records; }
  int Current() const { return current; }
  int Next() const { return next; }
  const std::string& TargetName() const { return targetName; }
  float Elapsed() const { return elapsed; }
  float Duration() const { return duration; }

 private:
  const Mesh* MeshOf(int record) const;

  std::vector<KeyframeRecord> records;
  int current = 0;
  int next = 0;
  std::string targetName;
  float elapsed = 0;
  float duration = 1;
  GraphicsDevice* device = nullptr;
  MeshManager* meshManager = nullptr;
};
