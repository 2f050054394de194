// Map loading, the object map, restarts, network entities, the scene registry
// and the per-frame update.
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "entities/avatar.h"
#include "entities/character.h"
#include "entities/enemy.h"
#include "entities/weapon.h"
#include "input/clock.h"
#include "files/file_errors.h"
#include "files/ini_file.h"
#include "files/paths.h"
#include "render/render_backend.h"
#include "world/object_map.h"
#include "world/procedural_tree.h"
#include "world/random.h"
#include "world/static_object.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr std::string_view kDefaultAvatar = "..\\art\\characters\\avatar.ini";

// Type names arrive from the network and become part of a file path.
bool IsSafeTypeName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    // Dots, slashes, backslashes and colons are all outside this set, so a name stays a single
    // path component and cannot lead to another directory.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

World::World() : avatar(std::make_unique<Avatar>()) {
  // Set here as well as in Weather::Load, so the weather has its world even before a map is
  // loaded.
  weather.world = this;
  avatar->world = this;
}

World::~World() { ClearPlaced(); }

void World::Print(std::string_view line) const {
  // Without a message handler the line goes to stderr. A string_view need not end in a zero byte,
  // hence the explicit length.
  if (messages)
    messages(line);
  else
    std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
}

void World::ClearPlaced() {
  // Children are not owned by their holders; the table deletes them, but the
  // weapons of the network list's entities are not the map's.
  if (avatar) avatar->ClearChildren();
  for (auto& slot : placed)
    if (slot && !HeldByNetworked(*slot)) slot.reset();
  lights.clear();
  // The draw list holds raw pointers to particle systems it does not own, so it is emptied along
  // with the entities.
  particleDrawList.fill({});
}

// Climbs from the entity to the holder that nobody holds, then looks for that root in the network
// list. An entity without a holder is its own root, so a loose weapon gives false.
bool World::HeldByNetworked(const Entity& entity) const {
  const Entity* root = &entity;
  // A holder chain is a few links long; the bound only guards against a loop.
  for (int i = 0; i < kPlacedSlots; ++i) {
    const Entity* holder = root->Holder();
    if (!holder) break;
    root = holder;
  }
  for (auto& e : networked)
    if (e.get() == root) return true;
  return false;
}

// Destroys whatever the holder carries, directly or through other held entities. The holder must
// still be alive, since it is recognised by its address.
void World::ReleaseHeld(const Entity& holder) {
  for (auto& slot : placed) {
    if (!slot || slot->Holder() != &holder) continue;
    // The slot is emptied before the recursion, so the nested scans no longer meet this entity. It
    // is destroyed at the end of this pass, after everything it held itself.
    std::unique_ptr<Entity> held = std::move(slot);
    ReleaseHeld(*held);
  }
}

// Networked entities and their weapons survive this, as does the avatar object, which is loaded
// again rather than replaced.
void World::ReleaseMap() {
  ambience.Stop();
  ClearPlaced();
  terrain.Release();
  groundImpacts.Release();
  weather.Release();
  typeNames.clear();
}

bool World::Load(GraphicsDevice* device, std::string_view mapPath, MeshManager* meshes,
                 SoundBank* sound, FrameTimer* frameTimer, NetClient* net) {
  app = device;
  meshManager = meshes;
  soundSystem = sound;
  BindSounds(sound);
  ambience.Bind(sound);
  timer = frameTimer;
  network = net;
  cinematic = 0;
  // The old map is gone from here on, so a failed ReadMap leaves the world without terrain. The
  // pointers above are set first because the loading below passes them on to every object.
  ReleaseMap();
  if (!ReadMap(mapPath)) return false;
  // Comes last because the light needs the placed objects and the sun and ambient that ReadMap
  // took from the weather.
  if (app) RenderLightmap(*app);
  return true;
}

bool World::ReadMap(std::string_view path) {
  std::string error;
  // The terrain comes first: placements are scaled by its size and set on its ground height. Its
  // failure is the only one that aborts the map.
  if (!terrain.Load(app, path, error)) {
    Print("Map \"" + std::string(path) + "\" not loaded: " + error);
    return false;
  }
  std::string impact = IniFile::ReadString(path, "particles", "ground_impact");
  if (IniFile::Found(impact)) groundImpacts.Load(app, impact, this);

  // Without a readable object map the default avatar is put in the middle of the terrain. With a
  // spacing of 10 and a map 64 wide, x is 320.
  if (!ReadObjectMap(IniFile::ReadString(path, "map", "objectmap"))) {
    avatar->Load(app, this, meshManager, soundSystem, std::string(kDefaultAvatar));
    const int s = terrain.Spacing();
    float x = float(s * terrain.MapWidth() / 2), z = float(s * terrain.MapHeight() / 2);
    avatar->placement = {};
    avatar->placement.position = {x, GroundHeight(x, z, false, nullptr, nullptr, nullptr), z};
  }

  weather.Load(app, IniFile::ReadString(path, "map", "weather"), this);
  return true;
}

bool World::ReadObjectMap(std::string_view path) {
  // Remembered even when the read fails, so Restart tries the same path again.
  objectMapPath = std::string(path);
  mapObjects.clear();
  ObjectMap map;
  std::string error;
  if (path.empty() || !IniFile::Found(path) || !paths::FileExists(path)) return false;
  if (!ReadObjectMapFile(path, map, error)) {
    Print("Object map \"" + std::string(path) + "\" not read: " + error);
    return false;
  }
  typeNames = map.types;
  // Said once per type, however many objects are of it.
  for (const std::string& typePath : typeNames) FileErrors::CheckReadable(typePath);
  for (const ObjectPlacement& pl : map.placements) {
    const int width = terrain.MapWidth(), height = terrain.MapHeight();
    float x = float(terrain.Spacing()) * width * pl.fx;
    // The file's fractions become world units with z flipped. For 64 by 64 at spacing 10, fx 0.5
    // and fz 0.25 give x 320 and z (64 - 16) * 10 = 480.
    float z = (height - pl.fz * height) * terrain.Spacing();
    // Passing the current state as the seed lets the sequence run on from object to object. It is
    // also recorded, so the same random draws can be repeated for this object.
    const uint32_t seed = game_random::State();
    Entity* entity =
        PlaceObject(typeNames[pl.type], x, z, pl.heading * kDegreesToRadians, pl.name, seed);
    // An entry is added even when nothing could be placed, with an empty handle, so that indexes
    // here match those of the map's placements.
    mapObjects.push_back({entity ? HandleOf(*entity) : EntityHandle{}, seed});
  }
  return true;
}

Entity* World::PlaceObject(std::string_view typePath, float x, float z, float yaw,
                           std::string_view name, uint32_t seed) {
  // With the state at 7, a call with seed 7 leaves the sequence advanced, while a call with seed 3
  // puts it back to 7 afterwards.
  const uint32_t before = game_random::State();
  game_random::Seed(seed);
  Entity* entity = MakeObject(std::string(typePath), x, z, yaw, name);
  // A map load grows its objects one after another from one sequence; any
  // other placement leaves the sequence where it was.
  if (seed != before) game_random::Seed(before);
  return entity;
}

// The returned pointer is never the caller's to delete: the avatar belongs to the world and the
// others to the placed table. Null means the table was full.
Entity* World::MakeObject(const std::string& typePath, float x, float z, float yaw,
                          std::string_view name) {
  std::string type = IniFile::ReadString(typePath, "properties", "type");
  float y = GroundHeight(x, z, false, nullptr, nullptr, nullptr);
  if (paths::EqualsIgnoreCase(type, "avatar")) {
    // There is one local avatar, kept outside the placed table, so this loads it anew instead of
    // creating another. The name from the map is not used for it.
    avatar->Load(app, this, meshManager, soundSystem, typePath);
    avatar->placement = {};
    avatar->placement.position = {x, y, z};
    avatar->placement.yaw = yaw;
    avatar->category = Entity::kCategoryAvatar;
    avatar->SetName("Player");
    return avatar.get();
  }
  if (paths::EqualsIgnoreCase(type, "character") || paths::EqualsIgnoreCase(type, "enemy")) {
    std::unique_ptr<Character> figure;
    if (paths::EqualsIgnoreCase(type, "enemy"))
      figure = std::make_unique<Enemy>();
    else
      figure = std::make_unique<Character>();
    figure->Load(app, this, meshManager, soundSystem, typePath);
    figure->SetPlacement({{x, y, z}, yaw, 0, 0});
    figure->category = Entity::kCategoryPlaced;
    figure->SetName(name);
    figure->UpdateBounds();
    // With a full table its weapons stay behind as loose weapons: their
    // holder is gone.
    if (Register(figure.get()) < 0) return nullptr;
    // Register has already put this pointer into an owning slot, so it must be released here or it
    // would be deleted twice. On failure the local unique_ptr still owns the figure and destroys
    // it.
    return figure.release();
  }
  if (paths::EqualsIgnoreCase(type, "weapon")) {
    auto weapon = std::make_unique<Weapon>();
    weapon->Load(app, this, meshManager, soundSystem, typePath);
    weapon->SetPlacement({{x, y, z}, yaw, 0, 0});
    weapon->category = Entity::kCategoryPlaced;
    weapon->SetName(name);
    weapon->UpdateBounds();
    if (Register(weapon.get()) < 0) return nullptr;
    return weapon.release();
  }
  // Trees and decorations stand on the ground.
  std::unique_ptr<Entity> entity;
  // Any type not matched so far, including an empty one, becomes a static object.
  if (paths::EqualsIgnoreCase(type, "random_tree"))
    entity = std::make_unique<ProceduralTree>();
  else
    entity = std::make_unique<StaticObject>();
  entity->Load(app, this, meshManager, soundSystem, typePath);
  entity->placement.position = {x, y, z};
  entity->placement.yaw = yaw;
  entity->category = Entity::kCategoryScenery;
  entity->SetName(name);
  entity->UpdateBounds();
  if (Register(entity.get()) < 0) return nullptr;
  return entity.release();
}

// Terrain, weather and networked entities stay as they are; only the placed objects are rebuilt
// and the avatar reset.
void World::Restart() {
  ClearPlaced();
  avatar->health = Avatar::kFullHealth;
  avatar->Reset();
  // A copy is passed because ReadObjectMap assigns to objectMapPath, which would leave a view into
  // that same string dangling.
  ReadObjectMap(std::string(objectMapPath));
}

// Returns the id, or -1 when the name is refused or the list is full. An id already present is
// returned as it is, and its entity is neither reloaded nor changed to the new type.
int World::SpawnNetworked(std::string_view typeName, int id) {
  if (!IsSafeTypeName(typeName)) {
    Print("Ignored a networked object with the type name \"" + std::string(typeName) + "\"");
    return -1;
  }
  if (FindById(id)) return id;
  if (networked.size() >= kMaxNetworked) {
    // Said once, then kept quiet until RemoveById makes room again.
    if (!networkFullSaid)
      Print("The network list is full (" + std::to_string(kMaxNetworked) +
            " entities): further players are not shown");
    networkFullSaid = true;
    return -1;
  }
  std::unique_ptr<Entity> entity;
  std::string path;
  if (paths::EqualsIgnoreCase(typeName, "avatar")) {
    entity = std::make_unique<Avatar>();
    path = "..\\art\\characters\\" + std::string(typeName) + ".ini";
  } else {
    entity = std::make_unique<Entity>();
    path = "..\\art\\objects\\decoration\\" + std::string(typeName) + ".ini";
  }
  FileErrors::CheckReadable(path);
  entity->Load(app, this, meshManager, soundSystem, path);
  entity->id = id;
  entity->world = this;
  networked.push_back(std::move(entity));
  return id;
}

void World::Update(float dt) {
  terrain.AdvanceFlow(dt);
  for (auto& slot : placed)
    if (slot) slot->Update(dt, *this);
  // An entity's Update must not add to or remove from the network list, as that would invalidate
  // this loop's iterators.
  for (auto& e : networked) e->Update(dt, *this);
  // The weather places its particle emitter at the camera's target, so it waits until there is
  // one.
  if (camera.Target()) weather.Update(dt);
  avatar->Update(dt, *this);
  // Impacts run on the timer's frame time when there is a timer, not on the dt given to the rest
  // of the world.
  groundImpacts.Update(timer ? timer->FrameTime() : dt);
  camera.Drift(dt);
  // Runs after the camera has drifted, so the sounds are judged from this frame's eye position.
  ambience.Update(dt, camera.EyePosition(camera.distance), weather, terrain);
}

// Takes the first free slot and returns false when there is none. It does not look for an earlier
// entry of the same system; IsDrawingParticles answers that.
bool World::RegisterParticles(ParticleEffect* system, Entity* owner) {
  for (ParticleDraw& slot : particleDrawList)
    if (!slot.system) {
      slot = {system, owner ? HandleOf(*owner) : EntityHandle{}};
      return true;
    }
  return false;
}

bool World::IsDrawingParticles(const ParticleEffect& system) const {
  for (const ParticleDraw& slot : particleDrawList)
    if (slot.system == &system) return true;
  return false;
}

// Returns null when the file cannot be loaded; otherwise the caller owns the system.
std::unique_ptr<ParticleEffect> World::LoadParticles(GraphicsDevice* device,
                                                     std::string_view path) {
  auto system = std::make_unique<ParticleSystem>();
  if (!system->Load(device, path, this)) return nullptr;
  return system;
}

void World::GroundImpact(float x, float z, int n) {
  // One system serves all ground impacts, so its emitter is moved to the spot before each burst.
  groundImpacts.emitter = {x, GroundHeight(x, z, false, nullptr, nullptr, nullptr), z};
  groundImpacts.Emit(float(n), false);
}

// Takes ownership only on success and returns the slot index. On -1 the caller still owns the
// entity. Freed slots are filled again, so an index does not identify an entity for good.
int World::Register(Entity* entity) {
  for (int i = 0; i < kPlacedSlots; ++i)
    if (!placed[i]) {
      SetPlaced(i, std::unique_ptr<Entity>(entity));
      return i;
    }
  return -1;
}

void World::SetPlaced(int slot, std::unique_ptr<Entity> entity) {
  if (entity) entity->world = this;
  // Destroys whatever was in the slot; a null entity just empties it.
  placed[size_t(slot)] = std::move(entity);
}

bool World::RemovePlaced(const Entity& entity) {
  for (auto& slot : placed)
    if (slot.get() == &entity) {
      // Kept alive until its held entities are gone, because ReleaseHeld compares against its
      // address. After a true result the caller's reference is dangling.
      std::unique_ptr<Entity> gone = std::move(slot);
      ReleaseHeld(*gone);
      return true;
    }
  return false;
}

Entity* World::FindNearest(Vec3 point, float maxDistance) {
  Entity* best = nullptr;
  float bestDistance = 0;
  for (auto& slot : placed) {
    // Held entities are skipped, so a weapon in someone's hands is not found.
    if (!slot || slot->Holder()) continue;
    float d = Length(slot->placement.position - point);
    if (d > maxDistance) continue;
    // A distance equal to maxDistance still counts, and of two equally near entities the one in
    // the later slot wins.
    if (!best || d <= bestDistance) best = slot.get(), bestDistance = d;
  }
  return best;
}

// Searches the network list only; placed objects are found by name or by distance.
Entity* World::FindById(int id) const {
  for (auto& e : networked)
    if (e->id == id) return e.get();
  return nullptr;
}

void World::RemoveById(int id) {
  for (auto it = networked.begin(); it != networked.end(); ++it)
    if ((*it)->id == id) {
      // Must come before the erase, while the holder still exists to be compared with.
      ReleaseHeld(**it);
      networked.erase(it);
      networkFullSaid = false;
      return;
    }
}

// Each round finds at least the last entity's id and erases one entry, so the loop ends even if
// two entries share an id.
void World::RemoveAllNetworked() {
  while (!networked.empty()) RemoveById(networked.back()->id);
}

// The first slot that reports a hit ends the search, in table order rather than by distance. The
// avatar is tested only when no placed entity was hit.
bool World::HitAny(Vec3 start, Vec3 end, HitRecord& hit, bool includeAvatar) {
  for (auto& slot : placed)
    if (slot && slot->HitTest(start, end, hit)) return true;
  return includeAvatar && avatar->HitTest(start, end, hit);
}

// Returns the slot of the first match, ignoring case, or -1. The local avatar and networked
// entities are not in this table.
int World::FindByName(std::string_view name) const {
  for (int i = 0; i < kPlacedSlots; ++i)
    if (placed[i] && paths::EqualsIgnoreCase(placed[i]->name, name)) return i;
  return -1;
}

float World::DistanceToAvatar(Vec3 point) const {
  return Length(point - avatar->placement.position);
}

float World::CurrentTime() const { return timer ? timer->CurrentTime() : 0; }

const Entity* World::LocalAvatar() const { return avatar.get(); }

// Stores a handle, not a pointer; the list is emptied by ClearPlaced.
void World::AddLight(Entity& carrier) { lights.push_back(HandleOf(carrier)); }
