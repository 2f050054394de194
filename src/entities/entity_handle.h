// A reference to an entity that may be deleted while it is held: the entity's
// slot in the world's entity table and the slot's generation when the handle
// was issued. It is resolved at each use (EntityWorld::Resolve) and names
// nothing once the entity is gone, even after the slot has been given to
// another entity.
#pragma once

#include <cstdint>

struct EntityHandle {
  int slot = -1;  // -1: never issued
  uint32_t generation = 0;

  bool IsNull() const { return slot < 0; }
  friend bool operator==(EntityHandle, EntityHandle) = default;
};
