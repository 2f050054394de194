/*
 * Gives entities their default behaviour and the bookkeeping that derived classes share. Update
 * passes control to Move, which refreshes the bounds, while many other operations do nothing or
 * return zero until overridden. Holder and children are linked by handles that the world resolves
 * at each use, so a deleted one reads as null. Links and sounds need a world, which comes from
 * Load or, for a child without one, from its holder in AddChild.
 */
#include "entities/entity.h"

#include <algorithm>

#include "entities/entity_table.h"
#include "entities/entity_world.h"
#include "files/ini_file.h"
#include "input/clock.h"

Entity::~Entity() {
  // issuer is null when no handle was ever issued or the table was destroyed first. Otherwise
  // Release must run here, or old handles would resolve to freed memory.
  if (issuer) issuer->Release(*this);
}

int Entity::Load(GraphicsDevice*, EntityWorld* newWorld, MeshManager* newMeshManager, SoundBank*,
                 const std::string&) {
  world = newWorld;
  meshManager = newMeshManager;
  return 0;
}

void Entity::Reinitialise() { Reset(); }

void Entity::AddChild(Entity* child) {
  if (!world) return;
  // What is held lives in its holder's world.
  if (!child->world) child->world = world;
  child->parent = world->HandleOf(*this);
  children.push_back(world->HandleOf(*child));
}

void Entity::RemoveChild(int index) {
  if (index < 0 || index >= static_cast<int>(children.size())) return;
  // Children after the removed one move down an index, so an index kept from before may name
  // another child.
  children.erase(children.begin() + index);
}

void Entity::ClearChildren() { children.clear(); }

void Entity::Reset() {}

void Entity::SelectChild(int index) {
  if (index >= 0 && index < static_cast<int>(children.size())) currentChild = index;
}

void Entity::SetPlacement(const Placement& p) { placement = p; }

void Entity::SetVelocity(float, float, float) {}
float Entity::GetVelocityX() { return 0; }
float Entity::GetVelocityY() { return 0; }
float Entity::GetVelocityZ() { return 0; }
void Entity::SetTarget(Vec3) {}

void Entity::Move(float, EntityWorld&) { UpdateBounds(); }

void Entity::Walk(float, float) {}

void Entity::Update(float dt, EntityWorld& world) { Move(dt, world); }

void Entity::UpdateBounds() {}

void Entity::GetBox(BoundingBox& out) { out = box; }
const BoundingSphere& Entity::GetSphere() { return sphere; }
const BoundingBox& Entity::GetBoxRef() { return box; }
BoundingBox Entity::GetModelBox() { return box; }
float Entity::GetHeight() { return box.max.y; }

void Entity::Act(int, float, float, float) {}

// The length of impact is the damage: (3, 0, 4) takes 5 from health, which may fall below zero.
void Entity::TakeDamage(const Segment&, Vec3 impact, const HitRecord&) { health -= Length(impact); }

bool Entity::HitTest(Vec3, Vec3, HitRecord&) { return false; }

bool Entity::IsVisible(GraphicsDevice&, const FrameTimer&, bool) { return false; }

void Entity::Draw(GraphicsDevice&, MeshManager&, Camera*, const FrameTimer&) {}
void Entity::DrawOverlay(GraphicsDevice&) {}
void Entity::DrawHud(GraphicsDevice&, Camera*) {}
void Entity::PlayAnimation(std::string) {}

void Entity::SetName(std::string_view newName) { name = newName; }

Entity* Entity::Holder() const { return world ? world->Resolve(parent) : nullptr; }

Entity* Entity::Child(int index) const {
  if (!world || index < 0 || index >= int(children.size())) return nullptr;
  // A deleted child keeps its place in the list, so even an index in range can give null.
  return world->Resolve(children[size_t(index)]);
}

bool Entity::CountThisFrame(const FrameTimer& timer, bool once) {
  if (!once) return true;
  // The frame's time serves as its stamp, so a second call at the same time is refused.
  if (lastDrawnFrame == timer.CurrentTime()) return false;
  lastDrawnFrame = timer.CurrentTime();
  return true;
}

void Entity::PlaySound(GameSound sound, float loudness) {
  if (world) world->PlaySound(sound, this, loudness);
}

void Entity::PlaySound(int soundBankSlot) {
  if (world) world->PlaySound(soundBankSlot, this);
}

void Entity::ReadCollectible(const std::string& path) {
  collectible = IniFile::ReadInt(path, "properties", "collectible", 0) != 0;
  // Negative supplies would take away: they count as none.
  givesAmmo = std::max(IniFile::ReadInt(path, "properties", "gives_ammo", 0), 0);
  givesHealth = std::max(static_cast<float>(IniFile::ReadInt(path, "properties", "gives_health", 0)), 0.0f);
  label = IniFile::ReadString(path, "properties", "label");
  if (IniFile::Found(label)) return;
  // "..\art\objects\decoration\crystal.ini" is a crystal.
  label = path.substr(path.find_last_of("\\/") + 1);
  // A name without a dot stays whole, since rfind then gives npos. "old_lamp.ini" ends up as "old
  // lamp".
  label = label.substr(0, label.rfind('.'));
  for (char& c : label)
    if (c == '_') c = ' ';
}
