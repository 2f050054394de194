// The world the player walks through: the height-field terrain with its
// quadtree and lightmap, the water, the sky and weather, the point lights, the
// ground-impact dust, the placed entities, the network entities, the local
// avatar and the camera. One map at a time; loading another replaces it.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "entities/camera.h"
#include "entities/entity.h"
#include "entities/entity_world.h"
#include "math/math3d.h"
#include "world/ambience.h"
#include "world/message_sink.h"
#include "world/particle_system.h"
#include "world/terrain.h"
#include "world/weather.h"

class Avatar;
class FrameTimer;
class GraphicsDevice;
class MeshManager;
class NetClient;
class SoundBank;

class World : public EntityWorld {
 public:
  static constexpr int kPlacedSlots = 1024;
  static constexpr int kParticleDrawSlots = 512;
  // More players than any server of ours lets in.
  static constexpr size_t kMaxNetworked = 64;

  World();
  ~World() override;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Map loading. app may be null for tools that only need the ground (no
  // buffers, textures, shader or lightmap are made then). False, with a console
  // message, when the map cannot be used; the world is then empty.
  bool Load(GraphicsDevice* app, std::string_view mapPath, MeshManager* meshManager,
            SoundBank* soundSystem, FrameTimer* timer, NetClient* network);
  bool ReadObjectMap(std::string_view path);
  // One object of an object map's kind at a ground point (x, z) with a heading
  // in radians, made and registered as a map load makes it: the avatar's type
  // moves the player's avatar there. The random generator is seeded with seed
  // first and left as it was after, so a tree grows the same every time from
  // the same seed. The entity, or null when the table is full.
  Entity* PlaceObject(std::string_view typePath, float x, float z, float yaw,
                      std::string_view name, uint32_t seed);
  // For each placement of the object map last read, in its order, the entity
  // made of it (null when none was) and the generator state it grew from.
  struct MapObject {
    EntityHandle entity;
    uint32_t seed = 0;
  };
  const std::vector<MapObject>& MapObjects() const { return mapObjects; }
  void Restart();
  // Deletes every placed entity the map owns (the avatar's weapons among
  // them), with their lights and particles.
  void ClearPlaced();
  // The network list's entity for the id: made on its first announcement,
  // kept on the next ones. -1 when the type name is refused or the list holds
  // kMaxNetworked already.
  int SpawnNetworked(std::string_view typeName, int id);
  bool IsLoaded() const { return terrain.IsLoaded(); }

  // One frame.
  void Update(float dt);
  void Draw(GraphicsDevice& app);
  void DrawOverlay(GraphicsDevice& app);
  bool RegisterParticles(ParticleEffect* system, Entity* owner) override;
  std::unique_ptr<ParticleEffect> LoadParticles(GraphicsDevice* device,
                                                std::string_view path) override;
  void GroundImpact(float x, float z, int n) override;

  // The scene registry. Register takes ownership on success (slot index); on
  // -1 (table full) the caller keeps the entity.
  int Register(Entity* entity) override;
  Entity* FindNearest(Vec3 point, float maxDistance) override;
  Entity* FindById(int id) const;
  // Deletes the network list's entity and what it holds.
  void RemoveById(int id);
  // Every network entity goes: the game has left its server.
  void RemoveAllNetworked();
  size_t NetworkedCount() const { return networked.size(); }
  Entity* Networked(size_t i) const { return networked[i].get(); }
  bool HitAny(Vec3 start, Vec3 end, HitRecord& hit, bool includeAvatar) override;
  int FindByName(std::string_view name) const;
  float DistanceToAvatar(Vec3 point) const;
  Entity* Placed(int slot) const { return placed[slot].get(); }
  // Puts the entity (or nothing) into the slot, deleting what it held.
  void SetPlaced(int slot, std::unique_ptr<Entity> entity);
  // Deletes a placed entity and what it holds; false when it is not in the table.
  bool RemovePlaced(const Entity& entity);

  // Terrain and water queries.
  const Terrain& GetTerrain() const { return terrain; }
  // Level editing: Terrain::SetSamples on the world's terrain.
  bool SetTerrainSamples(TerrainLayer layer, int col0, int row0, int cols, int rows,
                         std::span<const float> values) {
    return terrain.SetSamples(layer, col0, row0, cols, rows, values);
  }
  void LoadTerrainTextures(const std::function<std::string(std::string_view key)>& str) {
    terrain.LoadTextures(str);
  }
  float GroundHeight(float x, float z, bool useWater, float* up, Vec3* normal,
                     Plane* plane) const override {
    return terrain.GroundHeight(x, z, useWater, up, normal, plane);
  }
  bool IsUnderWater(Vec3 point, Vec3* normal) const override {
    return terrain.IsUnderWater(point, normal);
  }

  // What walking entities ask besides the ground.
  Vec3 Wind() const override { return weather.current.wind; }
  Vec3 WalkLimit() const override { return terrain.WalkLimit(); }
  bool InMovieMode() const override { return cinematic != 0; }
  float CurrentTime() const override;
  const Entity* LocalAvatar() const override;
  EntityScripts* Scripts() const override { return scripts; }

  // Bakes the terrain's lightmap from above, with the placed entities'
  // shadows and the point lights, unless it is baked already.
  bool RenderLightmap(GraphicsDevice& app);
  // The F1 key and the end of a weather fade: the next RenderLightmap bakes again.
  void InvalidateLightmap() { terrain.InvalidateLightmap(); }
  // True while the lightmap is being baked (the camera looks down from above).
  bool InLightmapPass() const { return lightmapPass != 0; }
  // The placed-entity pass's counts of the last frame ("Objects Drawn",
  // "Objects Tested").
  int DrawnCount() const { return drawnCount; }
  int TestedCount() const { return testedCount; }

  // Point lights: the entity's light record joins the list; it leaves with
  // the entity.
  void AddLight(Entity& carrier);
  void SetLightsForLightmap(GraphicsDevice& app);
  void SetLightsForEntity(GraphicsDevice& app, float x, float y, float z, float radius);

  // Heights of the bars and the captions' y on a screen of that height.
  static int LetterboxBarHeight(int screenHeight) { return screenHeight / 8; }
  static int MovieTextY(int screenHeight) { return screenHeight - 58; }

  void Print(std::string_view line) const;

  // Where the world's messages go, and the application's script table that
  // runs the characters' scripts.
  void SetMessages(MessageSink sink) { messages = std::move(sink); }
  void SetScripts(EntityScripts* table) { scripts = table; }
  MeshManager* GetMeshManager() const { return meshManager; }

  // The cut scene's letterbox and captions; a map load turns the letterbox off.
  void SetMovieMode(bool on) { cinematic = on ? 1 : 0; }
  void SetMovieTitle(std::string_view title) { movieTitle = title; }
  void SetMovieText(std::string_view text) { movieText = text; }
  const std::string& MovieTitle() const { return movieTitle; }
  const std::string& MovieText() const { return movieText; }

  // The view camera, and the copy a script keeps of it to come back to.
  Camera& GetCamera() { return camera; }
  const Camera& GetCamera() const { return camera; }
  void SaveCamera() { savedCamera = camera; }
  void RestoreCamera() { camera = savedCamera; }

  // The player's own avatar; there is always one.
  Avatar& GetAvatar() { return *avatar; }
  const Avatar& GetAvatar() const { return *avatar; }

  // Fades to the weather of another file; sends the current one to the device.
  void BeginWeatherTransition(GraphicsDevice* device, std::string_view path) {
    weather.BeginTransition(device, path);
  }
  void ApplyWeather(GraphicsDevice* device) { weather.Apply(device, false); }
  const Weather& GetWeather() const { return weather; }
  // The wind, river and weather loops heard where the camera is.
  const Ambience& GetAmbience() const { return ambience; }

  // The object types of the object map last read, the carriers of the point
  // lights, the ground-impact dust, and whether a particle system is in this
  // frame's draw list.
  const std::vector<std::string>& TypeNames() const { return typeNames; }
  const std::vector<EntityHandle>& Lights() const { return lights; }
  const ParticleSystem& GroundImpacts() const { return groundImpacts; }
  bool IsDrawingParticles(const ParticleEffect& system) const;

 private:
  struct ParticleDraw {
    ParticleEffect* system = nullptr;
    EntityHandle owner;  // null for the world's own; else drawn only while it lives
  };

  bool ReadMap(std::string_view path);
  Entity* MakeObject(const std::string& typePath, float x, float z, float yaw,
                     std::string_view name);
  void ReleaseMap();
  // True when the entity, or its holder's holder and so on, is in the network
  // list: what the map does not own.
  bool HeldByNetworked(const Entity& entity) const;
  // Deletes the placed entities that the entity holds, and theirs.
  void ReleaseHeld(const Entity& holder);
  void DrawPlaced(GraphicsDevice& device);

  GraphicsDevice* app = nullptr;
  MeshManager* meshManager = nullptr;
  SoundBank* soundSystem = nullptr;
  FrameTimer* timer = nullptr;
  NetClient* network = nullptr;
  EntityScripts* scripts = nullptr;
  MessageSink messages;

  std::vector<std::string> typeNames;
  std::vector<MapObject> mapObjects;
  std::string objectMapPath;  // read again by a restart
  Camera camera;
  Camera savedCamera;
  int drawnCount = 0, testedCount = 0;

  std::array<ParticleDraw, kParticleDrawSlots> particleDrawList{};
  Weather weather;
  Ambience ambience;
  ParticleSystem groundImpacts;
  std::vector<EntityHandle> lights;  // the carriers of the lights
  uint8_t lightmapPass = 0;

  std::unique_ptr<Avatar> avatar;
  uint8_t cinematic = 0;
  std::string movieTitle, movieText;

  std::array<std::unique_ptr<Entity>, kPlacedSlots> placed;
  std::vector<std::unique_ptr<Entity>> networked;
  bool networkFullSaid = false;  // until an entity leaves the full list

  Terrain terrain;
};
