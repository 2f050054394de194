#include "entities/entity_world.h"

#include "audio/sound.h"
#include "entities/entity.h"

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

void EntityWorld::BindSounds(SoundBank* bank) {
  sounds = bank;
  for (const GameSoundFile& row : kGameSoundFiles)
    gameSoundSlots[size_t(row.sound)] = bank ? bank->FindOrLoad(row.file) : -1;
}

void EntityWorld::PlaySound(int slot, const Entity* source) {
  if (!sounds) return;
  const Entity* own = LocalAvatar();
  if (!source || source == own || source->Holder() == own)
    sounds->Play(slot);
  else
    sounds->PlayAt(slot, source->placement.position);
}

void EntityWorld::PlaySound(GameSound sound, const Entity* source) {
  if (sounds) PlaySound(gameSoundSlots[size_t(sound)], source);
}
