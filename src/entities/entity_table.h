// The slots that entity handles name. The table owns no entity: it issues a
// handle to an entity the first time one is asked for and forgets the entity
// when it is destroyed, so that every handle to it resolves to nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "entities/entity_handle.h"

class Entity;

class EntityTable {
 public:
  EntityTable() = default;
  EntityTable(const EntityTable&) = delete;
  EntityTable& operator=(const EntityTable&) = delete;
  // Entities that outlive the table keep no way back to it.
  ~EntityTable();

  // The entity's handle, issued on the first call.
  EntityHandle Issue(Entity& entity);
  // The entity the handle names, or null once it is gone.
  Entity* Resolve(EntityHandle handle) const;
  // The entity is being destroyed: its slot's generation moves on.
  void Release(Entity& entity);

 private:
  struct Slot {
    Entity* entity = nullptr;
    uint32_t generation = 0;
  };
  std::vector<Slot> slots;
  std::vector<int> freeSlots;
};
