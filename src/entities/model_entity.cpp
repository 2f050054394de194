#include "entities/model_entity.h"

#include "platform/clock.h"

void ModelEntity::SetVelocity(float x, float y, float z) {
  velocity = {x, y, z};
  hasTarget = false;
}

float ModelEntity::GetVelocityX() { return velocity.x; }
float ModelEntity::GetVelocityY() { return velocity.y; }
float ModelEntity::GetVelocityZ() { return velocity.z; }

void ModelEntity::SetTarget(Vec3 p) {
  target = p;
  hasTarget = true;
}

void ModelEntity::UpdateBounds() {
  model.BoundsAt(placement.position, box, sphere);
  light.position = placement.position;
}

BoundingBox ModelEntity::GetModelBox() { return model.GetBox(); }

float ModelEntity::GetHeight() { return model.GetBox().max.y; }

bool ModelEntity::HitTest(Vec3 start, Vec3 end, HitRecord& hit) {
  Segment segment{start, end};
  if (!model.SegmentTest(placement, segment, hit)) return false;
  TakeDamage(segment, end - start, hit);
  return true;
}

bool ModelEntity::IsVisible(GraphicsDevice& device, const FrameTimer& timer, bool once) {
  return CountThisFrame(timer, once) && model.IsVisible(device, placement.position);
}

void ModelEntity::Draw(GraphicsDevice& device, MeshManager&, Camera*, const FrameTimer&) {
  model.Draw(device, PlacementMatrix(placement));
}
