// The world as entities see it. Entities sit below the world, so they reach it
// only through this interface; World implements it.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "entities/bounds.h"
#include "entities/entity_handle.h"
#include "entities/entity_table.h"
#include "entities/game_sounds.h"
#include "entities/particle_effect.h"

class Entity;
class EntityScripts;
class GraphicsDevice;
class SoundBank;

class EntityWorld {
 public:
  virtual ~EntityWorld() = default;

  // Handles: the one way an entity keeps hold of another that may be deleted
  // first (a holder, a child, the camera's target, a light's carrier).
  EntityHandle HandleOf(Entity& entity) { return entities.Issue(entity); }
  // The entity the handle names, or null once it is gone.
  Entity* Resolve(EntityHandle handle) const { return entities.Resolve(handle); }

  // Puts the entity into the first empty slot of the placed-object table;
  // returns the slot, or -1 when the table is full.
  virtual int Register(Entity* entity) = 0;
  // The nearest placed entity without a parent within maxDistance of point (a
  // later slot wins a tie), or null.
  virtual Entity* FindNearest(Vec3 point, float maxDistance) = 0;
  // Asks the placed entities in slot order, then the local avatar when
  // includeAvatar is set, for HitTest; true at the first hit.
  virtual bool HitAny(Vec3 start, Vec3 end, HitRecord& hit, bool includeAvatar) = 0;

  // What walking entities ask of the ground. A world without a map answers as
  // an endless plain at height 0 with no water, no wind and no time.

  // The height of the ground (or, with useWater, of the water surface) at
  // (x, z); up receives the vertical part of the surface's plane normal,
  // normal its unit normal and plane the plane (each may be null).
  virtual float GroundHeight(float x, float z, bool useWater, float* up, Vec3* normal,
                             Plane* plane) const;
  // True when the water surface at the point's x, z is at or above its y;
  // normal receives the water surface's normal.
  virtual bool IsUnderWater(Vec3 point, Vec3* normal) const;
  // Ground whose surface leans more than this (the vertical part of its
  // normal below it) is cliff, and sounds of rock underfoot; feet within
  // kFootReach of the ground stand on it.
  static constexpr float kCliffUp = 0.7f;
  static constexpr float kFootReach = 1.0f;
  // The step heard from feet at that point: water when wading, rock on a
  // cliff or off the ground (on something placed), grass else.
  GameSound StepSound(Vec3 feet) const;
  // Puffs n ground-impact particles at the ground below (x, z).
  virtual void GroundImpact(float x, float z, int n);
  // The weather's current wind, units per second.
  virtual Vec3 Wind() const { return {}; }
  // Walkers stay within x in [0, limit.x] and z in [0, limit.z]; a negative
  // limit means no edge.
  virtual Vec3 WalkLimit() const { return {-1, -1, -1}; }
  // True while a script runs a cut scene (the camera belongs to the script).
  virtual bool InMovieMode() const { return false; }
  // The game clock's current time, seconds.
  virtual float CurrentTime() const { return 0; }
  // The player's own avatar, or null.
  virtual const Entity* LocalAvatar() const { return nullptr; }
  // The scripts that drive characters, or null when nothing runs them.
  virtual EntityScripts* Scripts() const { return nullptr; }

  // A particle system loaded from an INI file for an entity to own, moving
  // through this world; null when the file gives none (or the world has no
  // particles). device may be null (simulation only).
  virtual std::unique_ptr<ParticleEffect> LoadParticles(GraphicsDevice* device,
                                                        std::string_view path);
  // Draws the system with this frame's particles; false when the frame's list
  // is full. owner is the entity the system belongs to (null for the world's
  // own): a system whose owner is gone by then is not drawn.
  virtual bool RegisterParticles(ParticleEffect* system, Entity* owner);

  // The bank the entities' sounds play on; loads the figures' sounds into it
  // (a missing file stays silent). Null: no sound.
  void BindSounds(SoundBank* bank);
  // Plays a slot of that bank for source: as the listener's own for no source,
  // the local avatar and what it holds; for any other, at its position, at
  // loudness (0..1) of what the distance leaves.
  void PlaySound(int slot, const Entity* source = nullptr, float loudness = 1);
  // The sound's next variant, as above.
  void PlaySound(GameSound sound, const Entity* source = nullptr, float loudness = 1);

 private:
  EntityTable entities;
  SoundBank* sounds = nullptr;
  // Each sound's slot per variant, and the variant it plays next.
  std::array<std::array<int, kMostVariants>, size_t(GameSound::kCount)> gameSoundSlots{};
  std::array<int, size_t(GameSound::kCount)> nextVariant{};
};
