// An entity drawn with an animated model. Never placed by itself: avatars,
// characters and enemies derive from it and supply Load.
#pragma once

#include <initializer_list>
#include <string>

#include "entities/animated_model.h"
#include "entities/entity.h"

class ModelEntity : public Entity {
 public:
  // Walking physics runs in steps of this length whatever the frame rate, so
  // that a second of game time covers the same ground at 20 and at 1000
  // frames a second; the physics' numbers are those of 60 steps a second.
  static constexpr float kPhysicsStep = 1.0f / 60;

  void SetVelocity(float x, float y, float z) override;
  float GetVelocityX() override;
  float GetVelocityY() override;
  float GetVelocityZ() override;
  void SetTarget(Vec3 p) override;
  // A figure's walk, heading-relative: forward along the yaw, strafe to its
  // right, as the horizontal velocity. The dead do not walk.
  void Walk(float forward, float strafe) override;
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

 protected:
  // What a figure's INI file gives it: the keyframe model of [graphics]
  // "animation_file" (none without a device and a mesh manager: the figure
  // walks unseen), and the weapons named by these keys of [weapon], each
  // registered with the world, which owns it, and held as a child (none
  // without a world).
  void LoadFigure(GraphicsDevice* device, EntityWorld* newWorld, MeshManager* newMeshManager,
                  SoundBank* sound, const std::string& path,
                  std::initializer_list<const char*> weaponKeys);
  // The weapon in hand drawn where a figure seen from outside holds it: at
  // its right hand, pointing where the weapon points; not by the dead.
  // (The shots still leave from the weapon's own placement.)
  void DrawHeldWeapon(GraphicsDevice& device);
  // The whole physics steps in this frame's time and the time the frames
  // before left over; the remainder is carried to the next frame.
  int PhysicsSteps(float dt);

  float stepCarry = 0;  // seconds not yet stepped
  // The transform of the placement the segment tests last used.
  PlacementTransform hitTransform;
};
