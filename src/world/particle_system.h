// Dust, rain, snow, smoke, sparks and trails: a fixed pool of particles emitted
// from an emitter point, moved with a constant acceleration, optionally bounced
// off the ground and the entities, and drawn as additive sprites, lines or
// meshes. A system may chain a trail stream and an explosion stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "entities/particle_effect.h"
#include "math/math3d.h"

class Camera;
class GraphicsDevice;
class Terrain;
class VertexBuffer;
class World;

// What differs from one particle to the next; the acceleration (gravity)
// and the initial life are the system's.
struct Particle {
  float life = 0;
  uint8_t red = 0, green = 0, blue = 0;
  uint8_t alive = 0;
  Vec3 position;
  Vec3 previousPosition;
  Vec3 velocity;
  uint8_t active = 0;  // set at emission, cleared by the first collision
};
static_assert(sizeof(Particle) == 48);

// 24 bytes: position, colour (0xAARRGGBB), texture u, v.
struct SpriteVertex {
  Vec3 position;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(SpriteVertex) == 24);

class ParticleSystem : public ParticleEffect {
 public:
  // A pool larger than this is refused: it is a typo, not an effect.
  static constexpr int kMaxParticles = 100000;
  // Trail and explosion streams chain at most this deep (a file may name itself).
  static constexpr int kMaxChain = 4;
  // The step of systems whose particles strike entities (shots).
  static constexpr float kEntityStep = 1.0f / 60;

  ParticleSystem();
  ~ParticleSystem() override;
  ParticleSystem(const ParticleSystem&) = delete;
  ParticleSystem& operator=(const ParticleSystem&) = delete;

  // Reads [graphics] of an INI file; device may be null (no vertex buffer,
  // texture or mesh: simulation only). False leaves the system empty.
  bool Load(GraphicsDevice* device, std::string_view path, World* world);
  void Emit(float n, bool keepContinuous) override;
  void MoveEmitter(float x, float y, float z);
  void Update(float dt) override;
  void Draw(GraphicsDevice& device, const Camera& camera) override;
  void SetEmitter(Vec3 p) override { emitter = p; }
  void SetInitialVelocity(Vec3 v) override { initialVelocity = v; }
  void SetIncludeAvatar(bool include) override { includeAvatar = include; }
  void SetDrawOffset(Vec3 offset) override { drawOffset = offset; }
  BoundingBox LiveBox() const override;
  int LiveCount() const override { return liveCount; }
  int FigureHits() const override { return figureHits; }
  void Stop() { continuous = 0; }
  // Back to an empty system that emits nothing.
  void Release();

  // The fade of a particle: its sprite alpha and colour scale, 0 to 1.
  float Fade(const Particle& p) const;
  float LineFade(const Particle& p) const;

  // The pool's slots.
  int Count() const { return static_cast<int>(particles.size()); }

  std::vector<Particle> particles;
  int liveCount = 0;
  std::unique_ptr<ParticleSystem> trailStream, explosionStream;
  float trailsPerParticle = 0;
  float particlesPerExplosion = 0;
  float constantDistance = 0;
  float speed = 0;
  Vec3 emitter;
  Vec3 gravity;
  float life = 0;
  Vec3 colour;
  float planeWidth = 1, planeDepth = 1;
  float size = 0;
  int texture = -1, glossmap = -1;
  int mesh = -1;
  uint8_t usesMesh = 0, lines = 0, linearDecay = 0, noDust = 0;
  // Sprites cover what is behind them (dust, smoke) instead of adding light
  // to it (sparks, flames, shots).
  uint8_t alphaBlend = 0;
  float box[6] = {};
  uint8_t continuous = 0;
  float spawnRate = 0;
  uint8_t streamLimited = 0;
  float streamLife = 0, streamLifeInitial = 0;
  float spawnCarry = 0;
  float stepCarry = 0;
  int figureHits = 0;  // time not yet stepped, below one kEntityStep
  int collisions = 0;
  uint8_t includeAvatar = 1;
  World* world = nullptr;
  // Given to every new particle on top of the spread (a weapon's shots).
  Vec3 initialVelocity;
  // The particles are drawn displaced by this (smoke at a first-person muzzle).
  Vec3 drawOffset;

 private:
  bool LoadChain(GraphicsDevice* device, std::string_view path, World* world, int chain);
  // The sprite texture or mesh and the vertex buffer.
  void LoadResources(GraphicsDevice& device, std::string_view path);
  void Spawn(Particle& p);
  void EmitInto(Particle& p);
  void Die(Particle& p);
  // A shot striking an entity on its last step: true when it bounced off.
  bool Strike(Particle& p);
  // A particle below the ground's height bounces off its slope.
  void Land(Particle& p, float ground, Vec3 normal, float dt);
  // Moves, collides and ages every live particle by dt.
  void Step(float dt);
  void Widen(Vec3 p);
  void KeepDistance(Particle& p);

  std::unique_ptr<VertexBuffer> vertices;
  std::vector<SpriteVertex> lineVertices;  // two per particle, for line systems
};
