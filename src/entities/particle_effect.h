// A particle system as the entities see it: they cannot reach the world's
// particle class, so the world makes one for them (EntityWorld::LoadParticles)
// and draws it when asked (EntityWorld::RegisterParticles).
#pragma once

#include "entities/bounds.h"

class Camera;
class GraphicsDevice;

class ParticleEffect {
 public:
  virtual ~ParticleEffect() = default;

  virtual void Emit(float n, bool keepContinuous) = 0;
  // Puts the emitter at p without carrying the flying particles along.
  virtual void SetEmitter(Vec3 p) = 0;
  // Added to the random spread of every new particle, units per second.
  virtual void SetInitialVelocity(Vec3 v) = 0;
  // Whether flying particles also test the local avatar.
  virtual void SetIncludeAvatar(bool include) = 0;
  // Where the particles are drawn relative to where they fly.
  virtual void SetDrawOffset(Vec3 offset) = 0;
  virtual void Update(float dt) = 0;
  virtual void Draw(GraphicsDevice& device, const Camera& camera) = 0;
  // The box around the emitter and the live particles of the last update.
  virtual BoundingBox LiveBox() const = 0;
  virtual int LiveCount() const = 0;
  // How many particles have struck a figure since loading (hit markers).
  virtual int FigureHits() const = 0;
};
