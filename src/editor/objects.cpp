// The level's placed objects: the type catalogue, placing, moving, turning,
// renaming and deleting, each one step of the history.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

#include "editor/editor_changes.h"
#include "entities/avatar.h"
#include "files/ini_file.h"
#include "files/paths.h"
#include "world/random.h"
#include "world/world.h"

namespace {

// Spawn and PlaceEntity multiply by this, since records hold headings in whole degrees while the
// world takes a yaw in radians.
constexpr float kDegreesToRadians = 0.017453292f;

// The same direction within -180 (not included) to 180 degrees.
int WrapHeading(int degrees) {
  // C++ keeps the sign of a remainder, so 360 is added before the second one: -90 stays -90,
  // becomes 270, and the next line folds it back to -90. Both 180 and -180 come out as 180.
  const int h = (degrees % 360 + 360) % 360;
  return h > 180 ? h - 360 : h;
}

}  // namespace

// One object's record before and after a change: none before a placement,
// none after a deletion.
struct ObjectChange : LevelEditor::Change {
  // The record is looked up by id, because its position in the vector shifts as others are
  // inserted and erased.
  int id = 0;
  size_t index = 0;  // where in the object map's order it stands
  std::optional<EditorObject> before, after;

  // Brings the object to the given state, whichever way the history moves: no state takes it out,
  // a state for a missing id puts it in, and a state for a present one overwrites it. So one
  // change type serves placing, editing and deleting.
  void Set(LevelEditor& editor, const std::optional<EditorObject>& state) {
    auto it = std::find_if(editor.objects.begin(), editor.objects.end(),
                           [&](const EditorObject& o) { return o.id == id; });
    if (!state) {
      if (it == editor.objects.end()) return;
      // The entity goes first, while the record still holds its handle.
      editor.Despawn(*it);
      editor.objects.erase(it);
      return;
    }
    if (it == editor.objects.end()) {
      // The old index restores the object's place in the order. It is capped at the current size,
      // since inserting past the end is undefined.
      it = editor.objects.insert(editor.objects.begin() + ptrdiff_t(std::min(index, editor.objects.size())),
                                 *state);
      // The copied state may carry the handle of an entity long gone; Spawn replaces it.
      editor.Spawn(*it);
      return;
    }
    // The live handle is kept across the overwrite: the stored state is an earlier copy, and the
    // entity may have been spawned again under a new handle since.
    const EntityHandle entity = it->entity;
    *it = *state;
    it->entity = entity;
    editor.PlaceEntity(*it);
  }
  void Undo(LevelEditor& editor) override { Set(editor, before); }
  void Redo(LevelEditor& editor) override { Set(editor, after); }
};

std::vector<ObjectTypeGroup> ListObjectTypes(std::string_view artDir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::vector<std::string>> groups;
  const fs::path root = paths::Resolve(artDir);
  std::error_code ec;
  // A folder that cannot be read ends the walk through ec instead of an exception, and the types
  // gathered so far are still returned.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string file = it->path().filename().string();
    if (!paths::WildcardMatch("*.ini", file)) continue;
    std::string gamePath(artDir);
    // Joins the path part by part with backslashes: under "..\art", the file characters/avatar.ini
    // gives "..\art\characters\avatar.ini".
    for (const fs::path& part : fs::relative(it->path(), root, ec)) gamePath += "\\" + part.string();
    std::string type = IniFile::ReadString(gamePath, "properties", "type");
    // INI files that name no type under [properties] are passed over.
    if (!IniFile::Found(type) || type.empty()) continue;
    // The world compares types ignoring letter case.
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    groups[type].push_back(gamePath);
  }
  std::vector<ObjectTypeGroup> list;
  for (auto& [type, typePaths] : groups) {
    // A directory walk has no fixed order, so the paths are sorted to give the same list from run
    // to run.
    std::sort(typePaths.begin(), typePaths.end());
    list.push_back({type, std::move(typePaths)});
  }
  return list;
}

std::vector<std::string> ListWeathers(std::string_view weatherDir) {
  std::vector<std::string> list;
  for (const std::string& name : paths::ListFiles(weatherDir, "*.ini"))
    list.push_back(std::string(weatherDir) + "\\" + name);
  return list;
}

// A level with no object map, or one whose file does not exist yet, succeeds with no objects. In
// the second case objectMapPath keeps the name, and Save writes there.
bool LevelEditor::ReadObjects(std::string& error) {
  std::optional<std::string> key = IniFile::FindValue(iniText, "map", "objectmap");
  objectMapPath = key && IniFile::Found(*key) ? *key : std::string();
  if (objectMapPath.empty() || !paths::FileExists(objectMapPath)) return true;
  std::string why;
  ObjectMap map;
  if (!paths::ReadFile(objectMapPath, objectMapBytes, &why)) {
    error = "cannot read \"" + objectMapPath + "\": " + why;
    return false;
  }
  // The decoded map is encoded again at once. Save compares its own encoding with this one to see
  // whether the objects changed; a comparison with the raw bytes would also react to a file that
  // merely encodes differently.
  if (!DecodeObjectMap({reinterpret_cast<const uint8_t*>(objectMapBytes.data()), objectMapBytes.size()},
                       map, why) ||
      !EncodeObjectMap(map, objectMapEncoded, why)) {
    error = "object map \"" + objectMapPath + "\": " + why;
    return false;
  }
  types = map.types;
  // The world made the entities of this file when it loaded the level.
  const std::vector<World::MapObject>& made = world.MapObjects();
  // Entities and placements are paired by index, which makes sense only if the counts agree.
  // Otherwise the records are left without entity and seed.
  const bool matched = made.size() == map.placements.size();
  for (size_t i = 0; i < map.placements.size(); ++i) {
    const ObjectPlacement& pl = map.placements[i];
    EditorObject object;
    object.id = nextId++;
    object.typePath = types[size_t(pl.type)];
    object.fx = pl.fx;
    object.fz = pl.fz;
    object.heading = pl.heading;
    object.name = pl.name;
    object.position = PositionOf(pl.fx, pl.fz);
    if (matched) {
      object.entity = made[i].entity;
      object.seed = made[i].seed;
    }
    objects.push_back(std::move(object));
  }
  return true;
}

// fx runs along x, but fz runs against z: with 128 samples and a spacing of 10, fz 0.25 gives (128
// - 32) * 10 = 960, and fz 1 gives 0.
Vec3 LevelEditor::PositionOf(float fx, float fz) const {
  // As the world reads a placement.
  const Terrain& terrain = world.GetTerrain();
  const int width = terrain.MapWidth(), height = terrain.MapHeight();
  float x = float(terrain.Spacing()) * width * fx;
  float z = (height - fz * height) * terrain.Spacing();
  return {x, world.GroundHeight(x, z, false, nullptr, nullptr, nullptr), z};
}

Vec3 LevelEditor::ClampToMap(float x, float z) const {
  const Vec3 limit = world.GetTerrain().WalkLimit();
  // A negative limit leaves no range to clamp to: std::clamp needs a low bound that is not above
  // the high one.
  if (limit.x < 0) return {};
  // Comparisons with NaN are false, so std::clamp would let it through; it becomes 0 instead.
  x = std::isnan(x) ? 0 : std::clamp(x, 0.0f, limit.x);
  z = std::isnan(z) ? 0 : std::clamp(z, 0.0f, limit.z);
  return {x, world.GroundHeight(x, z, false, nullptr, nullptr, nullptr), z};
}

void LevelEditor::SetPoint(EditorObject& object, float x, float z) const {
  const Terrain& terrain = world.GetTerrain();
  const Vec3 p = ClampToMap(x, z);
  // Put back where it stands, it keeps the fractions it was read with.
  if (p.x == object.position.x && p.z == object.position.z) return;
  const float width = float(terrain.MapWidth()), height = float(terrain.MapHeight());
  const float s = float(terrain.Spacing());
  // The inverse of PositionOf: z 960 with a spacing of 10 and 128 samples gives (128 - 96) / 128 =
  // 0.25.
  object.fx = p.x / (s * width);
  object.fz = (height - p.z / s) / height;
  // Worked out again from the rounded fractions, so that the position agrees with the values that
  // get saved.
  object.position = PositionOf(object.fx, object.fz);
}

// The pointer leads into the vector, so it must not be used after an object is inserted or erased.
const EditorObject* LevelEditor::FindObject(int id) const {
  for (const EditorObject& o : objects)
    if (o.id == id) return &o;
  return nullptr;
}

EditorObject* LevelEditor::Find(int id) {
  return const_cast<EditorObject*>(std::as_const(*this).FindObject(id));
}

// The search radius shrinks to the best distance so far. A distance equal to it still counts, so
// of two equally near objects the later one wins. Gives -1 when nothing is in reach.
int LevelEditor::ObjectNear(Vec3 point, float maxDistance) const {
  int best = -1;
  float bestDistance = maxDistance;
  for (const EditorObject& o : objects) {
    float d = Length(o.position - point);
    if (d <= bestDistance) best = o.id, bestDistance = d;
  }
  return best;
}

bool LevelEditor::IsPlayerStart(const EditorObject& object) const {
  return paths::EqualsIgnoreCase(IniFile::ReadString(object.typePath, "properties", "type"),
                                 "avatar");
}

// On failure the record is left with an empty handle, and Place then takes the record out again.
bool LevelEditor::Spawn(EditorObject& object) {
  Entity* entity = world.PlaceObject(object.typePath, object.position.x, object.position.z,
                                     float(object.heading) * kDegreesToRadians, object.name,
                                     object.seed);
  object.entity = entity ? world.HandleOf(*entity) : EntityHandle{};
  return entity != nullptr;
}

void LevelEditor::Despawn(EditorObject& object) {
  Entity* entity = world.Resolve(object.entity);
  // The player's avatar is always there; only its record goes.
  if (entity && entity != &world.GetAvatar()) world.RemovePlaced(*entity);
  object.entity = {};
}

void LevelEditor::PlaceEntity(const EditorObject& object) {
  Entity* entity = world.Resolve(object.entity);
  if (!entity) return;
  // Starts from the current placement, so that whatever the record does not hold keeps its value.
  Placement p = entity->placement;
  p.position = object.position;
  p.yaw = float(object.heading) * kDegreesToRadians;
  entity->SetPlacement(p);
  if (entity != &world.GetAvatar()) entity->SetName(object.name);
  // The bounds carry the light and the particle stream along; a tree's
  // branches are grown about its foot and go with it.
  entity->UpdateBounds();
}

// Returns the new id, or -1 with the error set. The arguments are checked before the level is
// touched; spawning is the later step that can still refuse.
int LevelEditor::Place(std::string_view typePath, float x, float z, int heading,
                       std::string_view name, std::string& error) {
  if (!open) {
    error = "no level is open";
    return -1;
  }
  if (typePath.empty() || typePath.size() >= size_t(kObjectTypeRecordSize) ||
      !paths::FileExists(typePath)) {
    error = "no object type \"" + std::string(typePath) + "\"";
    return -1;
  }
  if (name.size() > size_t(kPlacementNameSize) || name.find('\0') != std::string_view::npos) {
    error = "a name has at most 4 characters";
    return -1;
  }
  auto known = std::find_if(types.begin(), types.end(), [&](const std::string& t) {
    return paths::EqualsIgnoreCase(t, typePath);
  });
  // The limit concerns new types; one already in the table can still be placed when it is full.
  if (known == types.end() && types.size() >= 256) {
    error = "the object map holds 256 types already";
    return -1;
  }
  EditorObject object;
  object.id = nextId++;
  // The spelling already in the table is taken over, because BuildObjectMap looks types up by
  // their exact text.
  object.typePath = known == types.end() ? std::string(typePath) : *known;
  if (known == types.end()) types.push_back(object.typePath);
  object.heading = WrapHeading(heading);
  object.name = std::string(name);
  // Kept in the record, so that Spawn hands the world the same seed when undo and redo make the
  // object again.
  object.seed = game_random::State();
  SetPoint(object, x, z);
  objects.push_back(object);
  // Spawned through the vector's element, as that is where the handle has to land.
  if (!Spawn(objects.back())) {
    objects.pop_back();
    error = "the world's object table is full";
    return -1;
  }
  auto change = std::make_unique<ObjectChange>();
  change->id = object.id;
  change->index = objects.size() - 1;
  // The state before stays empty, which makes Undo a removal.
  change->after = objects.back();
  Record(std::move(change));
  return object.id;
}

// Runs the edit on a copy. If the four compared values come out equal, nothing is recorded and the
// call still succeeds; false means no open level or an unknown id.
bool LevelEditor::Modify(int id, const std::function<void(EditorObject&)>& edit) {
  EditorObject* object = open ? Find(id) : nullptr;
  if (!object) return false;
  auto change = std::make_unique<ObjectChange>();
  change->id = id;
  change->index = size_t(object - objects.data());
  change->before = *object;
  EditorObject next = *object;
  edit(next);
  if (next.fx == object->fx && next.fz == object->fz && next.heading == object->heading &&
      next.name == object->name)
    return true;
  change->after = next;
  // Applied through Redo, so that the first time and a later redo take the same path.
  change->Redo(*this);
  Record(std::move(change));
  return true;
}

bool LevelEditor::Move(int id, float x, float z) {
  return Modify(id, [&](EditorObject& o) { SetPoint(o, x, z); });
}

bool LevelEditor::Turn(int id, int heading) {
  return Modify(id, [&](EditorObject& o) { o.heading = WrapHeading(heading); });
}

bool LevelEditor::Rename(int id, std::string_view name, std::string& error) {
  if (name.size() > size_t(kPlacementNameSize) || name.find('\0') != std::string_view::npos) {
    error = "a name has at most 4 characters";
    return false;
  }
  if (!Modify(id, [&](EditorObject& o) { o.name = std::string(name); })) {
    error = "no such object";
    return false;
  }
  return true;
}

bool LevelEditor::Remove(int id) {
  EditorObject* object = open ? Find(id) : nullptr;
  // Without its start the level would have no player: that one only moves.
  if (!object || IsPlayerStart(*object)) return false;
  auto change = std::make_unique<ObjectChange>();
  change->id = id;
  change->index = size_t(object - objects.data());
  // Copied before Redo erases the record; after that, the object pointer must not be used.
  change->before = *object;
  change->Redo(*this);
  Record(std::move(change));
  return true;
}

// Keeps types and objects in their stored order, so an untouched level encodes as it did in
// ReadObjects, which Save relies on.
ObjectMap LevelEditor::BuildObjectMap() const {
  ObjectMap map;
  map.types = types;
  for (const EditorObject& o : objects) {
    ObjectPlacement pl;
    pl.type = int(std::find(types.begin(), types.end(), o.typePath) - types.begin());
    pl.fx = o.fx;
    pl.fz = o.fz;
    pl.heading = int16_t(o.heading);
    pl.name = o.name;
    map.placements.push_back(std::move(pl));
  }
  return map;
}
