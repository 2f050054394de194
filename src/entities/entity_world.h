// The world as entities see it. Entities sit below the world, so they reach it
// only through this interface; World implements it.
#pragma once

#include "entities/bounds.h"

class Entity;

class EntityWorld {
 public:
  virtual ~EntityWorld() = default;

  // Puts the entity into the first empty slot of the placed-object table;
  // returns the slot, or -1 when the table is full.
  virtual int Register(Entity* entity) = 0;
  // The nearest placed entity without a parent within maxDistance of point (a
  // later slot wins a tie), or null.
  virtual Entity* FindNearest(Vec3 point, float maxDistance) = 0;
  // Asks the placed entities in slot order, then the local avatar when
  // includeAvatar is set, for HitTest; true at the first hit.
  virtual bool HitAny(Vec3 start, Vec3 end, HitRecord& hit, bool includeAvatar) = 0;
};
