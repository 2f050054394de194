#include "world/random.h"
#include "world_fixture.h"

namespace {

uint8_t Zero(int, int) { return 0; }

class ParticleTest : public WorldTest {
 protected:
  ParticleTest() {
    dir.Write("art/dust.ini", "[graphics]\nparticles=200\nparticle_life=1000\n");
    MapSpec spec;
    spec.spacing = 4;
    spec.groundImpact = "..\\art\\dust.ini";
    WriteMap("..\\maps\\test.ini", spec, 32, 32, Zero, Zero);
    EXPECT_TRUE(Load());
    game_random::Seed(game_random::kStartSeed);
  }
  // A system from INI text under [graphics].
  bool Make(ParticleSystem& p, const std::string& keys, const char* name = "p") {
    std::string path = std::string("art/") + name + ".ini";
    dir.Write(path, "[graphics]\n" + keys);
    return p.Load(nullptr, "..\\art\\" + std::string(name) + ".ini", &world);
  }
  static int Alive(const ParticleSystem& p) {
    int n = 0;
    for (const Particle& q : p.particles) n += q.alive;
    return n;
  }
};

TEST_F(ParticleTest, PoolCountsAreChecked) {
  ParticleSystem p;
  for (const char* bad : {"particles=0\n", "particles=-5\n", "particles=1e9\n", "\n"})
    EXPECT_FALSE(Make(p, bad)) << bad;
  EXPECT_TRUE(Make(p, "particles=1\n"));
  // The last slot is never filled: a pool of one never emits.
  p.Emit(10, false);
  EXPECT_EQ(p.liveCount, 0);
}

TEST_F(ParticleTest, EmitCarriesFractions) {
  ParticleSystem p;
  ASSERT_TRUE(Make(p, "particles=10\nparticle_life=1000\n"));
  p.spawnCarry = 0.75f;
  p.Emit(2.5f, false);
  EXPECT_EQ(p.liveCount, 2);
  EXPECT_FLOAT_EQ(p.spawnCarry, 1.25f);
  p.Emit(0, false);
  EXPECT_EQ(p.liveCount, 3);
  EXPECT_FLOAT_EQ(p.spawnCarry, 0.25f);
  EXPECT_EQ(Alive(p), 3);
  p.Emit(100, false);
  EXPECT_EQ(p.liveCount, 9);  // count - 1
}

TEST_F(ParticleTest, EmissionPlaneAndSpread) {
  ParticleSystem p;
  // Plane sizes 0 are stored as 1; particle_speed below 0.1 has no spread.
  ASSERT_TRUE(Make(p, "particles=10\nparticle_life=1000\nparticle_speed=0.05\n"));
  p.emitter = {20, 30, 40};
  p.Emit(5, false);
  for (int i = 0; i < 5; ++i) {
    // One fixed step of 0.1 s with velocity (-speed/2, 0, -speed/2).
    EXPECT_FLOAT_EQ(p.particles[i].position.x, 20 - 0.1f * 0.025f);
    EXPECT_FLOAT_EQ(p.particles[i].position.y, 30);
    EXPECT_FLOAT_EQ(p.particles[i].life, 900);
  }
  ASSERT_TRUE(Make(p, "particles=50\nparticle_life=1000\nparticle_stream_plane_width=3\n"));
  p.emitter = {20, 30, 40};
  p.Emit(49, false);
  for (int i = 0; i < 49; ++i) {
    EXPECT_GE(p.particles[i].position.x, 20 - 4);
    EXPECT_LT(p.particles[i].position.x, 20 + 4);
  }
}

// Numbers past the int range emit like the largest ones instead of being
// undefined (the sanitizer build aborts on the old conversions).
TEST_F(ParticleTest, HugeSpeedPlaneAndColourStayDefined) {
  ParticleSystem p;
  ASSERT_TRUE(Make(p, "particles=4\nparticle_life=1000\nparticle_speed=1e30\n"
                      "particle_stream_plane_width=1e30\ncolor_red=2147483647\n"));
  p.Emit(3, false);
  EXPECT_EQ(p.liveCount, 3);
  EXPECT_EQ(p.particles[0].red, 255);
}

TEST_F(ParticleTest, ShortLivedParticleExplodesAtOnce) {
  dir.Write("art/burst.ini", "[graphics]\nparticles=20\nparticle_life=1000\n");
  ParticleSystem p;
  ASSERT_TRUE(Make(p,
                   "particles=4\nparticle_life=50\nexplosion_stream=..\\art\\burst.ini\n"
                   "particles_per_explosion=5\n"));
  ASSERT_TRUE(p.explosionStream);
  p.emitter = {10, 10, 10};
  p.Emit(1, false);
  EXPECT_EQ(p.liveCount, 0);
  EXPECT_EQ(p.explosionStream->liveCount, 5);
  EXPECT_EQ(p.explosionStream->emitter, (Vec3{10, 10, 10}));
}

TEST_F(ParticleTest, FastParticlesRaiseDust) {
  struct Case {
    float speed;
    const char* keys;
    int dust;
  } cases[] = {
      {60, "", 25},                     // trunc(60 x 0.1 x 4 + 1)
      {40, "", 0},
      {60, "particle_nodust=1\n", 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Load());  // no dust of the last case
    ParticleSystem rain;
    ASSERT_TRUE(Make(rain, std::string("particles=4\nparticle_life=5000\nparticle_collisions=1\n") + c.keys));
    rain.emitter = {40, 0, 40};
    rain.Emit(1, false);
    Particle& drop = rain.particles[0];
    drop.position = {40, -1, 40};
    drop.velocity = {0, -c.speed, 0};
    rain.Update(0.1f);
    EXPECT_EQ(world.GroundImpacts().liveCount, c.dust) << c.speed;
    EXPECT_EQ(drop.position.y, 0);  // stands on the ground
    EXPECT_EQ(drop.active, 0);
    EXPECT_EQ(drop.life, 1500);
    EXPECT_NEAR(Length(drop.velocity), c.speed * 0.125f, 1e-3);
    EXPECT_GT(drop.velocity.y, 0);
  }
}

// A wall that every segment strikes at its own point, facing -x.
class Wall : public Entity {
 public:
  bool HitTest(Vec3, Vec3, HitRecord& hit) override {
    ++asked;
    hit.point = {20, 30, 40};
    hit.normal = {-1, 0, 0};
    return true;
  }
  int asked = 0;
};

TEST_F(ParticleTest, EntitiesDeflectParticlesOnce) {
  auto* wall = new Wall;
  ASSERT_GE(world.Register(wall), 0);
  ParticleSystem p;
  ASSERT_TRUE(Make(p, "particles=4\nparticle_life=5000\nparticle_collisions=2\n"));
  p.emitter = {10, 30, 40};
  p.Emit(1, false);
  Particle& q = p.particles[0];
  q.velocity = {8, 0, 0};
  // Shots move on a fixed step: less than one is no move yet.
  p.Update(0.5f * ParticleSystem::kEntityStep);
  EXPECT_EQ(wall->asked, 0);
  p.Update(0.5f * ParticleSystem::kEntityStep);
  EXPECT_EQ(wall->asked, 1);
  EXPECT_EQ(q.position, (Vec3{20, 30, 40}));
  EXPECT_EQ(q.life, 1500);
  EXPECT_EQ(q.active, 0);
  EXPECT_NEAR(q.velocity.x, -2, 1e-5);  // bounced back, a quarter of the speed
  // Once deflected it no longer asks the entities.
  p.Update(0.1f);
  EXPECT_EQ(wall->asked, 1);
  // Collisions 1 are the ground's only.
  ParticleSystem ground;
  ASSERT_TRUE(Make(ground, "particles=4\nparticle_life=5000\nparticle_collisions=1\n", "g"));
  ground.emitter = {10, 30, 40};
  ground.Emit(1, false);
  ground.Update(0.1f);
  EXPECT_EQ(wall->asked, 1);
}

TEST_F(ParticleTest, LeavingThePlayableAreaRemovesWithoutExplosion) {
  dir.Write("art/burst.ini", "[graphics]\nparticles=20\nparticle_life=1000\n");
  ParticleSystem p;
  ASSERT_TRUE(Make(p, "particles=4\nparticle_life=5000\nparticle_collisions=1\n"
                      "explosion_stream=..\\art\\burst.ini\nparticles_per_explosion=5\n"));
  p.emitter = {10, 50, 10};
  p.Emit(2, false);
  p.particles[0].position.x = 4 * 30 + 0.5f;  // past spacing x (mapWidth - 2)
  p.Update(0.01f);
  EXPECT_EQ(p.particles[0].alive, 0);
  EXPECT_EQ(p.liveCount, 1);
  EXPECT_EQ(p.explosionStream->liveCount, 0);
  p.Update(0.01f);
  EXPECT_EQ(p.liveCount, 1);
}

TEST_F(ParticleTest, ContinuousStreamsAndTheirEnd) {
  ParticleSystem p;
  ASSERT_TRUE(Make(p, "particles=100\nparticle_life=10000\nparticle_spawn_rate=20\n"
                      "particle_stream_forever=1\nparticle_stream_life=1000\n"));
  p.Update(0.25f);
  EXPECT_EQ(p.liveCount, 5);
  p.Update(0.25f);
  EXPECT_EQ(p.liveCount, 10);
  p.Update(0.6f);  // the stream's life runs out before this step emits
  EXPECT_EQ(p.continuous, 0);
  EXPECT_EQ(p.liveCount, 10);
  p.Stop();
  ASSERT_TRUE(Make(p, "particles=100\nparticle_life=10000\nparticle_spawn_rate=20\n"));
  p.Emit(0, true);
  p.Update(0.5f);
  EXPECT_EQ(p.liveCount, 10);
  p.Stop();
  p.Update(0.5f);
  EXPECT_EQ(p.liveCount, 10);
}

TEST_F(ParticleTest, ALifeUsedUpExactlyEndsTheParticle) {
  // 600 ms: the first tenth of a second at emission, then two steps of 250 ms
  // bring it to exactly 0; it must not come back at the emitter.
  ParticleSystem p;
  ASSERT_TRUE(Make(p, "particles=4\nparticle_life=600\n"));
  p.Emit(1, false);
  ASSERT_EQ(p.liveCount, 1);
  p.Update(0.25f);
  EXPECT_EQ(p.liveCount, 1);
  p.Update(0.25f);
  EXPECT_EQ(p.liveCount, 0);
  EXPECT_EQ(Alive(p), 0);
  p.Update(0.25f);
  EXPECT_EQ(Alive(p), 0);
}

TEST_F(ParticleTest, MoveEmitterCarriesActiveParticles) {
  ParticleSystem p;
  ASSERT_TRUE(Make(p, "particles=4\nparticle_life=10000\n"));
  p.Emit(2, false);
  p.particles[1].active = 0;
  p.MoveEmitter(5, 6, 7);
  EXPECT_EQ(p.particles[0].position, (Vec3{5, 6, 7}));
  EXPECT_EQ(p.particles[1].position, (Vec3{}));
}

TEST_F(ParticleTest, Fade) {
  ParticleSystem p;
  ASSERT_TRUE(Make(p, "particles=4\nparticle_life=1000\n"));
  Particle q;
  struct Case {
    float life;
    bool linear;
    float streamLife, streamInitial;
    float sprite, line;
  } cases[] = {
      {500, false, 0, 0, 1, 1},
      {50, false, 0, 0, 0.5f, 0.5f},
      {500, true, 0, 0, 0.5f, 0.5f},
      {1000, true, 0, 0, 0.5f, 0.5f},  // not yet decayed
      {50, false, 500, 1000, 0.25f, 0.25f},
      {500, false, 500, 1000, 0.5f, 0.5f},
      {-10, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    q.life = c.life;
    p.linearDecay = c.linear;
    p.streamLife = c.streamLife;
    p.streamLifeInitial = c.streamInitial;
    p.streamLimited = c.streamLife != 0;
    EXPECT_FLOAT_EQ(p.Fade(q), c.sprite) << c.life;
    EXPECT_FLOAT_EQ(p.LineFade(q), c.line) << c.life;
  }
  // Lines apply the stream ratio in the last tenth even after the stream ended.
  q.life = 50;
  p.linearDecay = 0;
  p.streamLimited = 0;
  p.streamLife = 500;
  p.streamLifeInitial = 1000;
  EXPECT_FLOAT_EQ(p.Fade(q), 0.5f);
  EXPECT_FLOAT_EQ(p.LineFade(q), 0.25f);
}

}  // namespace
