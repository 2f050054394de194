// Everything that lives in the world besides terrain, water and sky. The
// virtual operations keep the order in which the game's classes override them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "entities/bounds.h"
#include "entities/entity_handle.h"
#include "entities/game_sounds.h"

class Camera;
class EntityTable;
class EntityWorld;
class FrameTimer;
class GraphicsDevice;
class MeshManager;
class SoundBank;

// A point light carried by an entity (lit static objects).
struct PointLight {
  Vec3 position;
  float red = 0, green = 0, blue = 0;
  float radius = 0;
};

class Entity {
 public:
  // What category says.
  static constexpr int kCategoryScenery = 0;  // tree or decoration
  static constexpr int kCategoryAvatar = 1;   // the local avatar
  static constexpr int kCategoryPlaced = 2;   // placed character, enemy or weapon

  Entity() = default;
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;

  virtual ~Entity();
  // Reads the entity's INI file; the base does nothing and returns 0.
  virtual int Load(GraphicsDevice* device, EntityWorld* world, MeshManager* meshManager,
                   SoundBank* sound, const std::string& path);
  virtual void Reinitialise();
  // Owned children (weapons, picked-up collectibles) are not deleted by their
  // owner: the world's placed-object table deletes them. Holder and children
  // know each other by handle, through the world (none without one).
  virtual void AddChild(Entity* child);
  virtual void RemoveChild(int index);
  virtual void ClearChildren();
  virtual void Reset();
  virtual void SelectChild(int index);
  virtual void SetPlacement(const Placement& p);
  virtual void SetVelocity(float x, float y, float z);
  virtual float GetVelocityX();
  virtual float GetVelocityY();
  virtual float GetVelocityZ();
  virtual void SetTarget(Vec3 p);
  virtual void Move(float dt, EntityWorld& world);
  // forward and strafe in units per second.
  virtual void Walk(float forward, float strafe);
  virtual void Update(float dt, EntityWorld& world);
  virtual void UpdateBounds();
  virtual void GetBox(BoundingBox& out);
  virtual const BoundingSphere& GetSphere();
  virtual const BoundingBox& GetBoxRef();
  // The model-space box.
  virtual BoundingBox GetModelBox();
  virtual float GetHeight();
  virtual void Act(int type, float a, float b, float time);
  virtual void TakeDamage(const Segment& segment, Vec3 impact, const HitRecord& hit);
  virtual bool HitTest(Vec3 start, Vec3 end, HitRecord& hit);
  // once: accept the entity at most once per frame (frame stamp of the timer).
  virtual bool IsVisible(GraphicsDevice& device, const FrameTimer& timer, bool once);
  virtual void Draw(GraphicsDevice& device, MeshManager& meshManager, Camera* camera,
                    const FrameTimer& timer);
  virtual void DrawOverlay(GraphicsDevice& device);
  // The heads-up display of the local avatar's current child (the device holds
  // the fonts).
  virtual void DrawHud(GraphicsDevice& device, Camera* camera);
  virtual void PlayAnimation(std::string name);

  void SetName(std::string_view newName);
  // The holder, or null when nobody holds the entity (or the holder is gone).
  Entity* Holder() const;
  // Child i, or null when there is none or it is gone.
  Entity* Child(int index) const;
  Entity* CurrentChild() const { return Child(currentChild); }
  // For IsVisible: with `once`, false when the entity was already counted this
  // frame, else true and the frame is stamped; without, always true.
  bool CountThisFrame(const FrameTimer& timer, bool once);
  // Plays a sound of this entity's through its world (EntityWorld::PlaySound);
  // nothing without a world.
  void PlaySound(GameSound sound, float loudness = 1);
  void PlaySound(int soundBankSlot);
  // [properties] "collectible" of the INI file, and "label", what the player
  // calls the thing ("a glowing crystal"); without one, the file's name;
  // "gives_ammo" and "gives_health", what picking it up gives (0 when absent).
  void ReadCollectible(const std::string& path);

  std::string name;
  int id = -1;
  int category = kCategoryScenery;
  EntityHandle parent;
  std::vector<EntityHandle> children;
  int currentChild = 0;
  bool collectible = false;
  std::string label;
  // A supply that is used up as it is picked up: rounds for the weapon in
  // hand and health for the player.
  int givesAmmo = 0;
  float givesHealth = 0;
  Placement placement;
  BoundingBox box;  // world space
  BoundingSphere sphere;
  EntityWorld* world = nullptr;
  MeshManager* meshManager = nullptr;
  float health = 0;
  // Stamp of the frame in which IsVisible last counted the entity; no frame has
  // a negative stamp.
  float lastDrawnFrame = -1;
  PointLight light;

 private:
  friend class EntityTable;
  // The handle issued by the table, which forgets the entity when it goes.
  EntityHandle handle;
  EntityTable* issuer = nullptr;
};
