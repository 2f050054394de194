#include "world/particle_system.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "files/ini_file.h"
#include "render/vertex_buffer.h"
#include "world/random.h"
#include "world/world.h"

namespace {

// Reflects v about n keeping its speed; for speeds above 1 the result leans
// toward the surface normal, as the game's bounces always have.
Vec3 Bounce(Vec3 v, Vec3 n) {
  float len = Length(v);
  Vec3 p = Normalize(v);
  return Normalize(p - 2 * len * Dot(p, n) * n) * len;
}

}  // namespace

void ParticleSystem::Release() {
  particles.clear();
  liveCount = 0;
  trailStream.reset();
  explosionStream.reset();
  vertices.reset();
  lineVertices.clear();
  texture = glossmap = mesh = -1;
  usesMesh = 0;
  spawnCarry = 0;
  stepCarry = 0;
  figureHits = 0;
}

bool ParticleSystem::Load(GraphicsDevice* device, std::string_view path, World* owner) {
  return LoadChain(device, path, owner, 0);
}

bool ParticleSystem::LoadChain(GraphicsDevice* device, std::string_view path, World* owner,
                               int chain) {
  Release();
  world = owner;
  auto num = [&](const char* key) {
    return static_cast<float>(IniFile::ReadNumber(path, "graphics", key));
  };
  auto integer = [&](const char* key) { return IniFile::ReadInt(path, "graphics", key, 0); };
  auto str = [&](const char* key) { return IniFile::ReadString(path, "graphics", key); };

  double wanted = IniFile::ReadNumber(path, "graphics", "particles");
  if (!(wanted >= 1 && wanted <= kMaxParticles)) return false;
  int poolSize = static_cast<int>(wanted);

  trailsPerParticle = num("trails_per_particle");
  particlesPerExplosion = num("particles_per_explosion");
  spawnRate = static_cast<float>(integer("particle_spawn_rate"));
  streamLife = streamLifeInitial = num("particle_stream_life");
  streamLimited = streamLife != 0;
  noDust = integer("particle_nodust") != 0;
  gravity = {num("particle_gravityx"), num("particle_gravityy"), num("particle_gravityz")};
  planeWidth = num("particle_stream_plane_width") + 1;
  planeDepth = num("particle_stream_plane_depth") + 1;
  continuous = integer("particle_stream_forever") != 0;
  speed = num("particle_speed");
  life = num("particle_life");
  constantDistance = num("particle_constant_distance");
  size = num("particle_size");
  colour = {static_cast<float>(integer("color_red")), static_cast<float>(integer("color_green")),
            static_cast<float>(integer("color_blue"))};
  collisions = integer("particle_collisions");
  linearDecay = integer("particle_lineardecay") != 0;
  lines = integer("particle_lines") != 0;
  alphaBlend = integer("particle_alphablend") != 0;
  emitter = {};
  includeAvatar = 1;
  initialVelocity = drawOffset = {};

  particles.assign(poolSize, Particle{});

  std::string trail = str("trail_stream");
  if (IniFile::Found(trail) && chain < kMaxChain) {
    trailStream = std::make_unique<ParticleSystem>();
    if (!trailStream->LoadChain(device, trail, owner, chain + 1)) trailStream.reset();
  }
  std::string explosion = str("explosion_stream");
  if (IniFile::Found(explosion) && chain < kMaxChain) {
    explosionStream = std::make_unique<ParticleSystem>();
    if (!explosionStream->LoadChain(device, explosion, owner, chain + 1)) explosionStream.reset();
  }
  if (device) LoadResources(*device, path);
  return true;
}

BoundingBox ParticleSystem::LiveBox() const {
  return {{box[0], box[1], box[2]}, {box[3], box[4], box[5]}};
}

void ParticleSystem::Widen(Vec3 p) {
  box[0] = std::min(box[0], p.x), box[1] = std::min(box[1], p.y), box[2] = std::min(box[2], p.z);
  box[3] = std::max(box[3], p.x), box[4] = std::max(box[4], p.y), box[5] = std::max(box[5], p.z);
}

void ParticleSystem::KeepDistance(Particle& p) {
  if (constantDistance > 0) p.position = emitter + constantDistance * Normalize(p.position - emitter);
}

void ParticleSystem::Spawn(Particle& p) {
  p.alive = 1;
  p.active = 1;
  p.life = life;
  if (planeWidth > 1 || planeDepth > 1) {
    p.position = {emitter.x + game_random::Below(TruncToInt(2 * planeWidth)) - planeWidth,
                  emitter.y,
                  emitter.z + game_random::Below(TruncToInt(2 * planeDepth)) - planeDepth};
  } else {
    p.position = emitter;
  }
  p.previousPosition = p.position;
  // The channels keep their low byte, as the colour files have always had it.
  p.red = static_cast<uint8_t>(TruncToInt(colour.x));
  p.green = static_cast<uint8_t>(TruncToInt(colour.y));
  p.blue = static_cast<uint8_t>(TruncToInt(colour.z));
  // Below 0.1 there is no spread to draw from: every random term is 0.
  int k = TruncToInt(speed * 10);
  float rx = game_random::Below(k) * 0.1f;
  float ry = game_random::Below(k) * 0.1f;
  float rz = game_random::Below(k) * 0.1f;
  p.velocity = Vec3{rx - speed * 0.5f, ry, rz - speed * 0.5f} + initialVelocity;
}

void ParticleSystem::Die(Particle& p) {
  p.alive = 0;
  --liveCount;
  if (explosionStream) {
    explosionStream->emitter = p.position;
    explosionStream->Emit(particlesPerExplosion, false);
  }
}

void ParticleSystem::EmitInto(Particle& p) {
  Spawn(p);
  // The first step is a fixed tenth of a second, so a burst is already spread.
  // A shot's first step is as long as the rest: its damage is the length of
  // the step that strikes, and a point-blank hit must not strike six times as
  // hard as one from further off.
  const float first = collisions == 2 ? kEntityStep : 0.1f;
  p.previousPosition = p.position;
  p.position += first * p.velocity;
  p.velocity += first * gravity;
  KeepDistance(p);
  Widen(p.position);
  p.life -= 1000 * first;
  ++liveCount;
  if (p.life <= 0) Die(p);
}

void ParticleSystem::Emit(float n, bool keepContinuous) {
  continuous = keepContinuous;
  if (!keepContinuous) {
    float whole = std::trunc(spawnCarry);
    spawnCarry -= whole;
    n += whole;
  }
  // The last slot ends the walk before it is filled: at most Count() - 1 live.
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    bool last = false;
    if (n < 1) {
      last = true;
      if (!continuous) spawnCarry += n;
    }
    if (i == count - 1) last = true;
    if (last) break;
    if (!particles[i].alive) {
      EmitInto(particles[i]);
      n -= 1;
    }
  }
}

void ParticleSystem::MoveEmitter(float x, float y, float z) {
  Vec3 to{x, y, z};
  Vec3 delta = to - emitter;
  for (Particle& p : particles)
    if (p.active) p.position += delta;
  emitter = to;
}

bool ParticleSystem::Strike(Particle& p) {
  HitRecord hit;
  if (!world->HitAny(p.previousPosition, p.position, hit, includeAvatar)) return false;
  if (hit.figure) ++figureHits;
  p.life = 1500;
  p.velocity = Bounce(p.velocity, hit.normal);
  p.active = 0;
  p.position = hit.point;
  p.velocity *= 0.25f;
  return true;
}

void ParticleSystem::Land(Particle& p, float ground, Vec3 normal, float dt) {
  float hitSpeed = Length(p.velocity);
  p.velocity = Bounce(p.velocity, normal);
  p.active = 0;
  p.position.y = ground;
  p.velocity *= 0.125f;
  if (hitSpeed > 50 && !noDust)
    world->GroundImpact(p.position.x, p.position.z, static_cast<int>(hitSpeed * dt * 4 + 1));
  if (p.life > 1500) p.life = 1500;
}

void ParticleSystem::Step(float dt) {
  const Terrain* ground = collisions && world ? &world->GetTerrain() : nullptr;
  // Beyond the playable area a particle is gone.
  float edgeX = 0, edgeZ = 0;
  if (ground) {
    const float s = static_cast<float>(ground->Spacing());
    edgeX = s * (ground->MapWidth() - 2);
    edgeZ = s * (ground->MapHeight() - 2);
  }
  const float age = dt * 1000;
  const Vec3 fall = dt * gravity;
  // The box grows in registers and is stored once.
  Vec3 low{box[0], box[1], box[2]}, high{box[3], box[4], box[5]};
  // Deaths during the walk lower liveCount; the walk still visits every
  // particle that was alive when it began.
  const int toVisit = liveCount, count = Count();
  Particle* const pool = particles.data();
  for (int i = 0, seen = 0; i < count && seen < toVisit; ++i) {
    Particle& p = pool[i];
    if (!p.alive) continue;
    ++seen;
    if (ground && p.life > 0) {
      if (p.position.x < 0 || p.position.z < 0 || p.position.x > edgeX || p.position.z > edgeZ) {
        p.life = 0;
        p.alive = 0;
        p.active = 0;
        --liveCount;
        continue;
      }
      bool bounced = p.active && collisions == 2 && Strike(p);
      if (!bounced) {
        // Most drops are above the ground; only a landing needs its slope.
        const float g = ground->HeightAt(p.position.x, p.position.z);
        if (p.position.y < g) {
          Land(p, g, ground->NormalAt(p.position.x, p.position.z), dt);
          bounced = true;
        }
      }
      if (bounced) {
        if (explosionStream) {
          explosionStream->emitter = p.position;
          explosionStream->Emit(particlesPerExplosion, false);
          p.alive = 0;
          --liveCount;
        }
        continue;
      }
    }
    p.previousPosition = p.position;
    p.position += dt * p.velocity;
    p.velocity += fall;
    KeepDistance(p);
    low = {std::min(low.x, p.position.x), std::min(low.y, p.position.y), std::min(low.z, p.position.z)};
    high = {std::max(high.x, p.position.x), std::max(high.y, p.position.y), std::max(high.z, p.position.z)};
    // A life used up exactly is over too: kept alive at 0, a one-shot particle
    // came back at the emitter on the next step (a bullet hitting twice).
    p.life -= age;
    if (p.life <= 0) Die(p);
    if (trailStream) {
      trailStream->emitter = p.position;
      trailStream->Emit(dt * trailsPerParticle, false);
    }
  }
  box[0] = low.x, box[1] = low.y, box[2] = low.z;
  box[3] = high.x, box[4] = high.y, box[5] = high.z;
}

void ParticleSystem::Update(float dt) {
  if (trailStream) trailStream->Update(dt);
  if (explosionStream) explosionStream->Update(dt);
  box[0] = box[3] = emitter.x;
  box[1] = box[4] = emitter.y;
  box[2] = box[5] = emitter.z;
  if (streamLimited) {
    streamLife -= dt * 1000;
    if (streamLife <= 0) continuous = streamLimited = 0;
  }
  if (collisions == 2) {
    // Shots that strike entities fly on a fixed step: the damage they do is
    // the length of their step, and a fast frame rate must not make them
    // harmless (nor a slow one deadly).
    stepCarry += dt;
    if (stepCarry < kEntityStep) {
      // No step this frame: the box still holds the shots in flight.
      for (const Particle& p : particles)
        if (p.alive) Widen(p.position);
    }
    for (; stepCarry >= kEntityStep; stepCarry -= kEntityStep) Step(kEntityStep);
  } else {
    Step(dt);
  }
  if (liveCount < Count() && continuous) {
    spawnCarry += dt * spawnRate;
    float whole = std::trunc(spawnCarry);
    if (whole > 0) {
      spawnCarry -= whole;
      Emit(whole, true);
    }
  }
}
