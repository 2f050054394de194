// Map loading, the object map, restarts, network entities, the scene registry
// and the per-frame update.
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "entities/avatar.h"
#include "entities/character.h"
#include "entities/enemy.h"
#include "entities/weapon.h"
#include "input/clock.h"
#include "files/image.h"
#include "files/ini_file.h"
#include "files/paths.h"
#include "render/render_backend.h"
#include "world/object_map.h"
#include "world/procedural_tree.h"
#include "world/static_object.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr std::string_view kDefaultAvatar = "..\\art\\characters\\avatar.ini";

// Type names arrive from the network and become part of a file path.
bool IsSafeTypeName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

World::World() : avatar(std::make_unique<Avatar>()) {
  weather.world = this;
  avatar->world = this;
}

World::~World() { ClearPlaced(); }

void World::Print(std::string_view line) const {
  if (messages)
    messages(line);
  else
    std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
}

bool World::Refuse(std::string_view map, std::string_view reason) {
  Print("Map \"" + std::string(map) + "\" not loaded: " + std::string(reason));
  heights.clear();
  waterHeights.clear();
  return false;
}

void World::ClearPlaced() {
  // Children are not owned by their holders; the table deletes them, but the
  // weapons of the network list's entities are not the map's.
  if (avatar) avatar->ClearChildren();
  for (auto& slot : placed)
    if (slot && !HeldByNetworked(*slot)) slot.reset();
  lights.clear();
  particleDrawList.fill({});
}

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

void World::ReleaseHeld(const Entity& holder) {
  for (auto& slot : placed) {
    if (!slot || slot->Holder() != &holder) continue;
    std::unique_ptr<Entity> held = std::move(slot);
    ReleaseHeld(*held);
  }
}

void World::ReleaseMap() {
  ClearPlaced();
  nodePool.clear();
  root.reset();
  leafGrid.clear();
  gridX = gridZ = 0;
  nextNode = 0;
  heights.clear();
  waterHeights.clear();
  groundImpacts.Release();
  weather.Release();
  typeNames.clear();
}

bool World::Load(GraphicsDevice* device, std::string_view mapPath, MeshManager* meshes,
                 SoundBank* sound, FrameTimer* frameTimer, NetClient* net) {
  app = device;
  meshManager = meshes;
  soundSystem = sound;
  timer = frameTimer;
  network = net;
  cinematic = 0;
  if (app) CreateWaterShader(*app);
  ReleaseMap();
  depth = 0;
  quadDepth = 1;
  if (!ReadMap(mapPath)) return false;

  // A full quadtree of quadDepth levels below the root fits in this pool.
  size_t poolSize = ((size_t(1) << (2 * (quadDepth + 1))) - 1) / 3;
  nodePool.resize(poolSize);
  root = std::make_unique<TerrainNode>();
  depth = 0;
  BuildNode(nullptr, root.get(), false, false);

  lightmapRendered = false;
  if (app) RenderLightmap(*app);
  SmoothFlow();
  return true;
}

bool World::ReadMap(std::string_view path) {
  auto str = [&](const char* key) { return IniFile::ReadString(path, "map", key); };
  auto loadLayer = [&](const char* key, const char* alphaKey) {
    std::string file = str(key);
    std::string alpha = str(alphaKey);
    return app ? LoadTexture(*app, file, IniFile::Found(alpha) ? alpha : std::string()) : -1;
  };
  if (!paths::FileExists(path)) return Refuse(path, "the map file does not exist");
  cliffTexture = loadLayer("cliff", "cliff_a");
  grassTexture = loadLayer("grass", "grass_a");
  waterTexture = loadLayer("water", "water_a");

  mapWidth = mapHeight = 128;
  spacing = IniFile::ReadInt(path, "map", "spacing", 0);
  quadDepth = IniFile::ReadInt(path, "map", "quad_depth", 0);
  solid = IniFile::ReadInt(path, "map", "notsolid", 0) == 0;
  int blend = IniFile::ReadInt(path, "map", "blend", 0);
  if (blend != 0 && blend != 2)
    blendSrc = blendDst = 2;
  else
    blendSrc = 5, blendDst = 6;
  if (spacing <= 0) return Refuse(path, "\"spacing\" is 0 or absent");
  if (quadDepth <= 0) return Refuse(path, "\"quad_depth\" is 0 or absent");

  std::string heightFile = str("heightmap");
  Image image;
  if (!IniFile::Found(heightFile) || image.Read(heightFile) != 0)
    return Refuse(path, "cannot read the heightmap \"" + heightFile + "\"");
  // The ground normals look one sample to each side of every inner sample.
  if (image.width < 3 || image.height < 3)
    return Refuse(path, "the heightmap is smaller than 3 x 3");
  mapWidth = image.width;
  mapHeight = image.height;
  heights = HeightsFromImage(image);
  std::string waterFile = str("water_heightmap");
  Image waterImage;
  if (!IniFile::Found(waterFile) || waterImage.Read(waterFile) != 0)
    return Refuse(path, "cannot read the water heightmap \"" + waterFile + "\"");
  if (waterImage.width != mapWidth || waterImage.height != mapHeight)
    return Refuse(path, "the water heightmap is not the size of the heightmap");
  waterHeights = HeightsFromImage(waterImage);

  // Deeper trees than this need millions of nodes: a typo, not a level.
  if (quadDepth > kMaxQuadDepth)
    return Refuse(path, "\"quad_depth\" " + std::to_string(quadDepth) + " is deeper than " +
                            std::to_string(kMaxQuadDepth));
  int cellsX = mapWidth, cellsZ = mapHeight;
  for (int i = 1; i < quadDepth && cellsX > 0 && cellsZ > 0; ++i) cellsX /= 2, cellsZ /= 2;
  if (cellsX < 1 || cellsZ < 1)
    return Refuse(path, "\"quad_depth\" " + std::to_string(quadDepth) +
                            " cuts the heightmap into leaves of no cells");
  if (size_t(cellsX + 1) * size_t(cellsZ + 1) > size_t(kMaxLeafVertices))
    return Refuse(path, "leaves of " + std::to_string((cellsX + 1) * (cellsZ + 1)) +
                            " vertices are more than 65536; raise \"quad_depth\"");

  std::string impact = IniFile::ReadString(path, "particles", "ground_impact");
  if (IniFile::Found(impact)) groundImpacts.Load(app, impact, this);

  leafVertsX = cellsX + 1;
  leafVertsZ = cellsZ + 1;
  gridX = mapWidth / cellsX;
  gridZ = mapHeight / cellsZ;
  leafGrid.assign(size_t(gridX) * gridZ, nullptr);

  if (!ReadObjectMap(str("objectmap"))) {
    avatar->Load(app, this, meshManager, soundSystem, std::string(kDefaultAvatar));
    float x = float(spacing * mapWidth / 2), z = float(spacing * mapHeight / 2);
    avatar->placement = {};
    avatar->placement.position = {x, GroundHeight(x, z, false, nullptr, nullptr, nullptr), z};
  }

  std::string weatherFile = str("weather");
  weather.Load(app, weatherFile, this);
  return true;
}

bool World::ReadObjectMap(std::string_view path) {
  objectMapPath = std::string(path);
  ObjectMap map;
  std::string error;
  if (path.empty() || !IniFile::Found(path) || !paths::FileExists(path)) return false;
  if (!ReadObjectMapFile(path, map, error)) {
    Print("Object map \"" + std::string(path) + "\" not read: " + error);
    return false;
  }
  typeNames = map.types;
  std::set<std::string> reported;
  for (const ObjectPlacement& pl : map.placements) {
    const std::string& typePath = typeNames[pl.type];
    std::string type = IniFile::ReadString(typePath, "properties", "type");
    float x = float(spacing) * mapWidth * pl.fx;
    float z = (mapHeight - pl.fz * mapHeight) * spacing;
    float y = GroundHeight(x, z, false, nullptr, nullptr, nullptr);
    float yaw = pl.heading * kDegreesToRadians;
    if (paths::EqualsIgnoreCase(type, "avatar")) {
      avatar->Load(app, this, meshManager, soundSystem, typePath);
      avatar->placement = {};
      avatar->placement.position = {x, y, z};
      avatar->placement.yaw = yaw;
      avatar->category = Entity::kCategoryAvatar;
      avatar->SetName("Player");
      continue;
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
      figure->SetName(pl.name);
      figure->UpdateBounds();
      // With a full table its weapons stay behind as loose weapons: their
      // holder is gone.
      if (Register(figure.get()) >= 0) figure.release();
      continue;
    }
    if (paths::EqualsIgnoreCase(type, "weapon")) {
      auto weapon = std::make_unique<Weapon>();
      weapon->Load(app, this, meshManager, soundSystem, typePath);
      weapon->SetPlacement({{x, y, z}, yaw, 0, 0});
      weapon->category = Entity::kCategoryPlaced;
      weapon->SetName(pl.name);
      weapon->UpdateBounds();
      if (Register(weapon.get()) >= 0) weapon.release();
      continue;
    }
    // Trees and decorations stand on the ground.
    std::unique_ptr<Entity> entity;
    if (paths::EqualsIgnoreCase(type, "random_tree"))
      entity = std::make_unique<ProceduralTree>();
    else
      entity = std::make_unique<StaticObject>();
    entity->Load(app, this, meshManager, soundSystem, typePath);
    entity->placement.position = {x, y, z};
    entity->placement.yaw = yaw;
    entity->category = Entity::kCategoryScenery;
    entity->SetName(pl.name);
    entity->UpdateBounds();
    if (Register(entity.get()) >= 0) entity.release();
  }
  return true;
}

void World::Restart() {
  ClearPlaced();
  avatar->health = Avatar::kFullHealth;
  avatar->Reset();
  ReadObjectMap(std::string(objectMapPath));
}

int World::SpawnNetworked(std::string_view typeName, int id) {
  if (!IsSafeTypeName(typeName)) {
    Print("Ignored a networked object with the type name \"" + std::string(typeName) + "\"");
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
  entity->Load(app, this, meshManager, soundSystem, path);
  entity->id = id;
  entity->world = this;
  networked.push_back(std::move(entity));
  return id;
}

void World::Update(float dt) {
  AdvanceFlow(dt);
  for (auto& slot : placed)
    if (slot) slot->Update(dt, *this);
  for (auto& e : networked) e->Update(dt, *this);
  if (camera.Target()) weather.Update(dt);
  avatar->Update(dt, *this);
  groundImpacts.Update(timer ? timer->FrameTime() : dt);
  camera.Drift(dt);
}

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

std::unique_ptr<ParticleEffect> World::LoadParticles(GraphicsDevice* device,
                                                     std::string_view path) {
  auto system = std::make_unique<ParticleSystem>();
  if (!system->Load(device, path, this)) return nullptr;
  return system;
}

void World::GroundImpact(float x, float z, int n) {
  groundImpacts.emitter = {x, GroundHeight(x, z, false, nullptr, nullptr, nullptr), z};
  groundImpacts.Emit(float(n), false);
}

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
  placed[size_t(slot)] = std::move(entity);
}

Entity* World::FindNearest(Vec3 point, float maxDistance) {
  Entity* best = nullptr;
  float bestDistance = 0;
  for (auto& slot : placed) {
    if (!slot || slot->Holder()) continue;
    float d = Length(slot->placement.position - point);
    if (d > maxDistance) continue;
    if (!best || d <= bestDistance) best = slot.get(), bestDistance = d;
  }
  return best;
}

Entity* World::FindById(int id) const {
  for (auto& e : networked)
    if (e->id == id) return e.get();
  return nullptr;
}

void World::RemoveById(int id) {
  for (auto it = networked.begin(); it != networked.end(); ++it)
    if ((*it)->id == id) {
      ReleaseHeld(**it);
      networked.erase(it);
      return;
    }
}

bool World::HitAny(Vec3 start, Vec3 end, HitRecord& hit, bool includeAvatar) {
  for (auto& slot : placed)
    if (slot && slot->HitTest(start, end, hit)) return true;
  return includeAvatar && avatar->HitTest(start, end, hit);
}

int World::FindByName(std::string_view name) const {
  for (int i = 0; i < kPlacedSlots; ++i)
    if (placed[i] && paths::EqualsIgnoreCase(placed[i]->name, name)) return i;
  return -1;
}

float World::DistanceToAvatar(Vec3 point) const {
  return Length(point - avatar->placement.position);
}

Vec3 World::WalkLimit() const {
  // The last row and column of cells have no ground beyond them; without a
  // height field there is no edge.
  if (heights.empty() || spacing <= 0) return {-1, -1, -1};
  float s = float(spacing);
  return {std::max(0.0f, (mapWidth - 2) * s), 0, std::max(0.0f, (mapHeight - 2) * s)};
}

float World::CurrentTime() const { return timer ? timer->CurrentTime() : 0; }

const Entity* World::LocalAvatar() const { return avatar.get(); }

void World::AddLight(Entity& carrier) { lights.push_back(HandleOf(carrier)); }
