// The level editor's model: ground and water brushes over the live world's
// height fields, the placed objects, the map INI's settings, undo and redo of
// every change, and saving the level's files as the game reads them. It draws
// nothing and reads no input; the editor's panels drive it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entities/entity_handle.h"
#include "math/math3d.h"
#include "world/object_map.h"
#include "world/terrain.h"

class GraphicsDevice;
class World;

// What a brush does where it is held, fading from full at its centre to
// nothing at its radius.
enum class BrushKind { Raise, Lower, Smooth, Flatten, Noise };

struct Brush {
  BrushKind kind = BrushKind::Raise;
  TerrainLayer layer = TerrainLayer::Ground;
  float radius = 40;     // world units
  // Height units a second at the centre; Smooth and Flatten move towards
  // their target by at most this.
  float strength = 50;
  float height = 0;      // Flatten's target height
};

// The object types a level can place: every type INI under "..\art", grouped
// by its [properties] "type" ("random_tree", "enemy", ...).
struct ObjectTypeGroup {
  std::string type;
  std::vector<std::string> paths;  // game paths, sorted
};
std::vector<ObjectTypeGroup> ListObjectTypes(std::string_view artDir = "..\\art");

// The weather files a level can name ("..\art\weather\rain.ini"), sorted.
std::vector<std::string> ListWeathers(std::string_view weatherDir = "..\\art\\weather");

// One object of the level as the object map records it, with the entity the
// world made of it.
struct EditorObject {
  int id = 0;            // stable for the editor's session, through undo and redo
  std::string typePath;  // the type INI's game path
  float fx = 0, fz = 0;   // the object map's fractions of the map (ObjectPlacement)
  Vec3 position;         // where that is, on the ground
  int heading = 0;       // degrees
  std::string name;      // at most kPlacementNameSize characters
  EntityHandle entity;   // null when the world could not make it
  uint32_t seed = 0;     // the random generator's state it grew from (trees)
};

// The map INI's keys that the editor shows and sets.
enum class LevelKey { Grass, GrassAlpha, Cliff, CliffAlpha, Water, WaterAlpha, Weather, Intro, Battle };
// The section and key name of each ("map", "grass"; "scripts", "intro").
std::string_view LevelKeySection(LevelKey key);
std::string_view LevelKeyName(LevelKey key);

// A new level: flat ground, no water or water at one level everywhere, the
// default textures, and an object map that places the player at the middle.
struct NewLevelSpec {
  std::string mapPath;  // "..\maps\island.ini"; the other files go beside it
  int width = 256, height = 256;  // samples
  int spacing = 8;
  float groundHeight = 50;
  bool water = false;
  float waterHeight = 0;
};
// Writes the map INI, heightmap, water heightmap and object map; false with
// error when the size or spacing cannot make a level or a file cannot be
// written. The level is loaded as any other afterwards.
bool WriteNewLevel(const NewLevelSpec& spec, std::string& error);

// The quad depth that a new level of that many samples gets: leaves of at most
// 32 cells a side.
int QuadDepthFor(int width, int height);

class LevelEditor {
 public:
  static constexpr size_t kHistoryLimit = 128;
  // The highest ground or water a heightmap image can hold (blue 255).
  static constexpr float kHighest = 637;

  // device may be null (tests, tools): then nothing is re-baked or faded.
  LevelEditor(World& world, GraphicsDevice* device);
  ~LevelEditor();
  LevelEditor(const LevelEditor&) = delete;
  LevelEditor& operator=(const LevelEditor&) = delete;

  // Edits the world's loaded map, which was read from mapPath: reads the map
  // INI's text and its object map. False with error when the world holds no
  // map or the files cannot be read; the editor is then closed.
  bool Open(std::string_view mapPath, std::string& error);
  // Forgets the history; the world keeps what was made.
  void Close();
  bool IsOpen() const { return open; }
  const std::string& MapPath() const { return mapPath; }
  // Whether anything changed since the level was opened or last saved.
  bool IsModified() const;

  // Brush strokes: one stroke, however many applications, is one undo step.
  // Apply changes the samples within the brush's radius of (x, z) by its
  // strength times dt and rebuilds the terrain there at once.
  void BeginStroke(const Brush& brush);
  void ApplyStroke(float x, float z, float dt);
  void EndStroke();
  bool InStroke() const { return stroke != nullptr; }

  // The placed objects.
  const std::vector<EditorObject>& Objects() const { return objects; }
  const EditorObject* FindObject(int id) const;
  // The object whose position is nearest to point within maxDistance; -1 for none.
  int ObjectNear(Vec3 point, float maxDistance) const;
  // The ground point the editor would place at for (x, z): inside the walkable
  // map, at the ground's height.
  Vec3 ClampToMap(float x, float z) const;
  // Places a type at a ground point (clamped into the map) with a heading in
  // degrees: the object's id, or -1 with error.
  int Place(std::string_view typePath, float x, float z, int heading, std::string_view name,
            std::string& error);
  // Headings are kept within -180 (not included) to 180 degrees. A change
  // that leaves the record as it was is no step. Each false when there is no
  // such object (Rename: or the name is too long; Remove: or it is the
  // player's start, which only moves).
  bool Move(int id, float x, float z);
  bool Turn(int id, int heading);
  bool Rename(int id, std::string_view name, std::string& error);
  bool Remove(int id);

  // Level settings: the INI's value ("" when absent), spacing and quad depth
  // of the loaded terrain (fixed for an existing level). A texture or the
  // weather set shows at once.
  std::string Setting(LevelKey key) const;
  bool SetSetting(LevelKey key, std::string_view value, std::string& error);
  int Spacing() const;
  int QuadDepth() const;

  // Undo and redo of every change above, at most kHistoryLimit steps back.
  bool Undo();
  bool Redo();
  size_t UndoCount() const { return undo.size(); }
  size_t RedoCount() const { return redo.size(); }

  // Play from here changed the level's entities (they walked, fought, were
  // picked up or killed) and made others: everything placed goes, every
  // object is made again from its record, and the player stands where the
  // level puts him, whole.
  void RestoreAfterPlay();

  // Bakes the lightmap again with the changed ground and objects (needs a device).
  void BakeLightmap();

  // Writes the heightmap, water heightmap, object map and map INI, each
  // through a temporary file and a rename, and bakes the lightmap again.
  // False with error, naming the file, when one cannot be written.
  bool Save(std::string& error);

  // One undoable change; the history keeps them.
  struct Change {
    virtual ~Change() = default;
    virtual void Undo(LevelEditor& editor) = 0;
    virtual void Redo(LevelEditor& editor) = 0;
  };

 private:
  struct Stroke;
  friend struct HeightChange;
  friend struct ObjectChange;
  friend struct SettingChange;

  void Record(std::unique_ptr<Change> change);
  // The object map the INI names, matched with the entities the world made
  // of it.
  bool ReadObjects(std::string& error);
  // Fades to the weather the INI names; draws the ground with the textures it names.
  void ApplyWeather();
  void ApplyTextures();
  EditorObject* Find(int id);
  // Makes the entity of the record in the world (the same tree from the same
  // seed); false when the world refuses it.
  bool Spawn(EditorObject& object);
  void Despawn(EditorObject& object);
  // Puts the entity where the record says.
  void PlaceEntity(const EditorObject& object);
  // Whether the object is of the avatar's type: where the player starts.
  bool IsPlayerStart(const EditorObject& object) const;
  // Where an object map's fractions put a placement, on the ground.
  Vec3 PositionOf(float fx, float fz) const;
  // The record's fractions and position for a ground point clamped into the map.
  void SetPoint(EditorObject& object, float x, float z) const;
  // One undo step that changes an object's record; false when there is no such object.
  bool Modify(int id, const std::function<void(EditorObject&)>& edit);
  ObjectMap BuildObjectMap() const;

  World& world;
  GraphicsDevice* device = nullptr;
  bool open = false;
  std::string mapPath;
  std::string iniText;       // the map INI as it will be saved
  std::string objectMapPath;  // the [map] "objectmap" key
  // The object map's type table as read, with the types placed since; the
  // file's bytes and what encoding them as read gives (saved as they were
  // while the objects are what was read).
  std::vector<std::string> types;
  std::string objectMapBytes, objectMapEncoded;
  std::vector<EditorObject> objects;  // in the object map's order
  int nextId = 1;
  std::unique_ptr<Stroke> stroke;
  std::vector<std::unique_ptr<Change>> undo, redo;
  // The count of changes in effect, and what it was at the last save or open
  // (-1 once that state cannot come back).
  long changeCount = 0, savedAt = 0;
};
