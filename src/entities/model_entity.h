// An entity drawn with an animated model. Never placed by itself: avatars,
// characters and enemies derive from it and supply Load.
#pragma once

#include "entities/animated_model.h"
#include "entities/entity.h"

class ModelEntity : public Entity {
 public:
  void SetVelocity(float x, float y, float z) override;
  float GetVelocityX() override;
  float GetVelocityY() override;
  float GetVelocityZ() override;
  void SetTarget(Vec3 p) override;
  // Box and sphere from the model's current box at the position (rotation is
  // ignored).
  void UpdateBounds() override;
  BoundingBox GetModelBox() override;
  float GetHeight() override;
  bool HitTest(Vec3 start, Vec3 end, HitRecord& hit) override;
  bool IsVisible(GraphicsDevice& device, const FrameTimer& timer, bool once) override;
  void Draw(GraphicsDevice& device, MeshManager& meshManager, Camera* camera,
            const FrameTimer& timer) override;

  AnimatedModel model;
  Vec3 velocity;  // units per second
  Vec3 target;
  bool hasTarget = false;
};
