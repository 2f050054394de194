#include "entities/entity_world.h"

float EntityWorld::GroundHeight(float, float, bool, float* up, Vec3* normal, Plane* plane) const {
  if (up) *up = 1;
  if (normal) *normal = {0, 1, 0};
  if (plane) *plane = {0, 1, 0, 0};
  return 0;
}

bool EntityWorld::IsUnderWater(Vec3, Vec3* normal) const {
  if (normal) *normal = {0, 1, 0};
  return false;
}

void EntityWorld::GroundImpact(float, float, int) {}

std::unique_ptr<ParticleEffect> EntityWorld::LoadParticles(GraphicsDevice*, std::string_view) {
  return nullptr;
}

bool EntityWorld::RegisterParticles(ParticleEffect*, Entity*) { return false; }
