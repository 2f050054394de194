/*
 * Supplies the answers of a world without a map and plays the entities' sounds. BindSounds fills a
 * table of bank slots per sound and variant; PlaySound by GameSound picks a slot from it and
 * passes it to PlaySound by slot, which chooses between plain and positioned playback. Until a
 * bank is bound, both return without a sound.
 */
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

GameSound EntityWorld::StepSound(Vec3 feet) const {
  if (IsUnderWater(feet, nullptr)) return GameSound::kStepWater;
  float up = 1;
  float ground = GroundHeight(feet.x, feet.z, false, &up, nullptr, nullptr);
  // Feet exactly 1 above the ground already sound of rock, as does a slope whose up is exactly
  // 0.7.
  return feet.y - ground >= kFootReach || up <= kCliffUp ? GameSound::kStepRock
                                                         : GameSound::kStepGrass;
}

void EntityWorld::GroundImpact(float, float, int) {}

std::unique_ptr<ParticleEffect> EntityWorld::LoadParticles(GraphicsDevice*, std::string_view) {
  return nullptr;
}

bool EntityWorld::RegisterParticles(ParticleEffect*, Entity*) { return false; }

void EntityWorld::BindSounds(SoundBank* bank) {
  sounds = bank;
  for (const GameSoundFile& row : kGameSoundFiles)
    for (int v = 0; v < kMostVariants; ++v)
      gameSoundSlots[size_t(row.sound)][size_t(v)] =
          bank && v < row.variants ? bank->FindOrLoad(GameSoundVariantFile(row, v)) : -1;
  nextVariant = {};
}

void EntityWorld::PlaySound(int slot, const Entity* source, float loudness) {
  if (!sounds) return;
  const Entity* own = LocalAvatar();
  if (!source || source == own || source->Holder() == own)
    sounds->Play(slot);
  else
    sounds->PlayAt(slot, source->placement.position, loudness);
}

void EntityWorld::PlaySound(GameSound sound, const Entity* source, float loudness) {
  if (!sounds) return;
  const size_t s = size_t(sound);
  int& next = nextVariant[s];
  const int variant = next;
  // Wrapping at the row's own count gives 0, 1, 2, 0 for three variants and never reaches the -1
  // entries of unused ones.
  next = (next + 1) % kGameSoundFiles[s].variants;
  PlaySound(gameSoundSlots[s][size_t(variant)], source, loudness);
}
