// Decorations and collectibles: a mesh standing where the object map puts it,
// optionally with a particle stream (smoke, a fountain) and a point light that
// the world bakes into the lightmap and lights nearby entities with.
#pragma once

#include <memory>
#include <string>

#include "entities/entity.h"

class ParticleSystem;
class World;

class StaticObject : public Entity {
 public:
  static constexpr float kHealth = 2000.0f;

  StaticObject();
  ~StaticObject() override;

  // [graphics] "object", "particle_stream", "particle_y_offset"; [properties]
  // "collectible"; [light] "lighted", "red", "green", "blue", "radius".
  int Load(GraphicsDevice* device, EntityWorld* world, MeshManager* meshManager, SoundBank* sound,
           const std::string& path) override;
  void Reinitialise() override {}
  void Move(float dt, EntityWorld& world) override;
  void Update(float dt, EntityWorld& world) override;
  void UpdateBounds() override;
  // 0 switches the stream's continuous emission on or off.
  void Act(int type, float a, float b, float time) override;
  bool HitTest(Vec3 start, Vec3 end, HitRecord& hit) override;
  bool IsVisible(GraphicsDevice& device, const FrameTimer& timer, bool once) override;
  void Draw(GraphicsDevice& device, MeshManager& meshManager, Camera* camera,
            const FrameTimer& timer) override;

  bool Lighted() const { return lighted; }

  int mesh = -1;  // mesh manager slot
  std::unique_ptr<ParticleSystem> particles;  // null without a stream
  float particleYOffset = 0;

 private:
  World* owner = nullptr;  // whose light list holds our light
  bool lighted = false;
  PlacementTransform hitTransform;
};
