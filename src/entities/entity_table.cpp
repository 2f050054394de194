/*
 * Hands out handles made of a slot and a generation, and turns them back into entities. Issue
 * fills a slot, Resolve compares generations, and Release empties the slot for reuse.
 */
#include "entities/entity_table.h"

#include "entities/entity.h"

EntityTable::~EntityTable() {
  for (Slot& s : slots)
    if (s.entity) s.entity->issuer = nullptr;
}

EntityHandle EntityTable::Issue(Entity& entity) {
  if (entity.issuer == this) return entity.handle;
  int slot;
  if (!freeSlots.empty()) {
    slot = freeSlots.back();
    freeSlots.pop_back();
  } else {
    slot = int(slots.size());
    slots.emplace_back();
  }
  slots[size_t(slot)].entity = &entity;
  entity.handle = {slot, slots[size_t(slot)].generation};
  entity.issuer = this;
  return entity.handle;
}

Entity* EntityTable::Resolve(EntityHandle handle) const {
  if (handle.slot < 0 || size_t(handle.slot) >= slots.size()) return nullptr;
  const Slot& s = slots[size_t(handle.slot)];
  return s.generation == handle.generation ? s.entity : nullptr;
}

void EntityTable::Release(Entity& entity) {
  if (entity.issuer != this) return;
  Slot& s = slots[size_t(entity.handle.slot)];
  s.entity = nullptr;
  // Once slot 4 moves from generation 0 to 1, the handle {4, 0} no longer matches, even after the
  // slot is refilled.
  ++s.generation;
  freeSlots.push_back(entity.handle.slot);
  entity.issuer = nullptr;
  entity.handle = {};
}
