// Characters and enemies on the endless plain of a bare entity world: when an
// enemy notices the player, the chase, the hand-off of the shot to the weapon
// in hand, wounds and death with their animations, the character physics, the
// Act types, the behaviour script and its handle, and the object map placing
// both kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/character_scripts.h"
#include "entities/character.h"
#include "entities/enemy.h"
#include "entities/entity_scripts.h"
#include "entities/entity_world.h"
#include "entities/weapon.h"
#include "entities_scene.h"
#include "files/paths.h"
#include "script/script_host.h"
#include "script/script_manager.h"
#include "support/map_writer.h"
#include "support/mesh_writer.h"
#include "world/object_map.h"
#include "world/world.h"

namespace {

constexpr float kDt = 0.02f;
constexpr float kDegrees = 0.017453292f;

// Records what the weapon asks of its shots.
class Shots : public ParticleEffect {
 public:
  void Emit(float n, bool) override {
    emitted += n;
    emittedFrom = emitter;
  }
  void SetEmitter(Vec3 p) override { emitter = p; }
  void SetInitialVelocity(Vec3 v) override { velocity = v; }
  void SetIncludeAvatar(bool) override {}
  void SetDrawOffset(Vec3) override {}
  void Update(float) override {}
  void Draw(GraphicsDevice&, const Camera&) override {}
  BoundingBox LiveBox() const override { return {}; }
  int LiveCount() const override { return 0; }
  int FigureHits() const override { return 0; }

  float emitted = 0;
  Vec3 emitter, velocity, emittedFrom;
};

// Something held that only counts what its holder does with it.
class Held : public Entity {
 public:
  void SetPlacement(const Placement& p) override {
    placement = p;
    ++placements;
  }
  void Update(float, EntityWorld&) override { ++updates; }
  void Act(int type, float, float, float time) override { acts.push_back({type, time}); }

  struct ActCall {
    int type;
    float time;
  };
  int placements = 0, updates = 0;
  std::vector<ActCall> acts;
};

// The scripts as a character drives them, call by call.
class ScriptLog : public EntityScripts {
 public:
  int Load(std::string_view path) override {
    calls.push_back("load " + std::string(path));
    return freeSlot;
  }
  void PushNumber(int slot, double value) override {
    calls.push_back("push " + std::to_string(slot) + " " + std::to_string(int(value)));
  }
  void Call(int slot, std::string_view function, int argCount) override {
    calls.push_back("call " + std::to_string(slot) + " " + std::string(function) + " " +
                    std::to_string(argCount));
  }
  void RunAll(int budget) override { calls.push_back("run " + std::to_string(budget)); }

  int freeSlot = 7;
  std::vector<std::string> calls;
};

// A ground plane at height 0 with the player somewhere on it.
class Plain : public EntityWorld {
 public:
  int Register(Entity* entity) override {
    table.emplace_back(entity);
    return int(table.size()) - 1;
  }
  Entity* FindNearest(Vec3, float) override { return nullptr; }
  bool HitAny(Vec3, Vec3, HitRecord&, bool) override { return false; }
  bool InMovieMode() const override { return movie; }
  float CurrentTime() const override { return now; }
  const Entity* LocalAvatar() const override { return &player; }
  Plain() { player.health = 1000; }
  EntityScripts* Scripts() const override { return scripts; }
  // The shots of the fixture's gun; no smoke.
  std::unique_ptr<ParticleEffect> LoadParticles(GraphicsDevice*, std::string_view path) override {
    if (path.find("shot") == std::string_view::npos) return nullptr;
    auto effect = std::make_unique<Shots>();
    shots.push_back(effect.get());
    return effect;
  }

  Entity player;  // alive: the enemies stand down once the player is dead
  bool movie = false;
  float now = 12.5f;
  EntityScripts* scripts = nullptr;
  std::vector<Shots*> shots;  // owned by the weapons
  std::vector<std::unique_ptr<Entity>> table;
};

class CharacterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene.created);
    world.scripts = &log;
    enemy.world = &world;
  }

  // The player at distance d from the enemy at the origin, bearing degrees
  // to the right of the enemy's heading.
  void PlacePlayer(float d, float bearingDegrees) {
    float h = enemy.placement.yaw + bearingDegrees * kDegrees;
    world.player.placement.position = {d * std::sin(h), 0, d * std::cos(h)};
  }

  // A soldier whose keyframes are one box, 8 units tall, under every name the
  // classes ask for.
  std::string WriteFigure() {
    mesh_fixture::WriteMesh("..\\art\\box.s3d",
                            mesh_fixture::OneSubMesh(mesh_fixture::Box({-1, 0, -1}, {1, 8, 1})));
    std::vector<mesh_fixture::Keyframe> keyframes;
    for (const char* name : {"idle1", "run1", "shooting", "injured", "dead"})
      keyframes.push_back({name, "..\\art\\box.s3d", name, "1000"});
    mesh_fixture::WriteAnimationList("..\\art\\figure.3da", keyframes);
    scene.dir.Write("art/weapons/gun.ini",
                    "[weapon]\nammo=30\nmax_clip_ammo=10\nrate_of_fire=100\nreload_time=500\n"
                    "projectile_speed=200\nparticles=..\\art\\weapons\\shot.ini\n"
                    "animation_file=nostring\n");
    scene.dir.Write("art/figure.ini",
                    "[properties]\ntype=enemy\n[graphics]\nanimation_file=..\\art\\figure.3da\n"
                    "[weapon]\nweapon=..\\art\\weapons\\gun.ini\n");
    return "..\\art\\figure.ini";
  }

  void Run(Entity& e, float seconds) {
    for (float t = 0; t < seconds; t += kDt) e.Update(kDt, world);
  }

  entities_test::Scene scene;
  ScriptLog log;
  Plain world;
  Enemy enemy;
};

TEST_F(CharacterTest, EnemyNoticesThePlayerAheadWithinThreeHundredUnits) {
  struct Case {
    float yawDegrees, distance, bearingDegrees;
    bool hostile;
    int state;
  } cases[] = {
      {0, 300, 0, true, Enemy::kRunning},
      {0, 300.1f, 0, false, Enemy::kWaiting},
      {0, 100, 180, false, Enemy::kWaiting},  // behind it
      {0, 200, 44, true, Enemy::kRunning},
      {0, 200, -44, true, Enemy::kRunning},
      {0, 200, 46, false, Enemy::kWaiting},
      {0, 50, 0, true, Enemy::kShooting},
      {0, 50.5f, 0, true, Enemy::kRunning},
      // Headings that wrap: facing 350 degrees, the player at 5 is ahead.
      {350, 200, 15, true, Enemy::kRunning},
      {350, 200, 5, true, Enemy::kRunning},
      {350, 200, 60, false, Enemy::kWaiting},
      {370, 200, 0, true, Enemy::kRunning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.yawDegrees << " " << c.distance << " " << c.bearingDegrees);
    Enemy e;
    e.placement.yaw = c.yawDegrees * kDegrees;
    float h = e.placement.yaw + c.bearingDegrees * kDegrees;
    world.player.placement.position = {c.distance * std::sin(h), 0, c.distance * std::cos(h)};
    e.Hunt(kDt, world);
    EXPECT_EQ(e.hostile, c.hostile);
    EXPECT_EQ(e.state, c.state);
    if (c.hostile) {
      // Turned to face the player.
      EXPECT_NEAR(std::sin(e.placement.yaw), std::sin(h), 1e-4);
      EXPECT_NEAR(std::cos(e.placement.yaw), std::cos(h), 1e-4);
    } else {
      EXPECT_EQ(e.placement.yaw, c.yawDegrees * kDegrees);
      EXPECT_EQ(e.velocity.x, 0);
      EXPECT_EQ(e.velocity.z, 0);
    }
  }
}

TEST_F(CharacterTest, AShotEnemyTurnsOnAPlayerBehindIt) {
  PlacePlayer(120, 180);
  Run(enemy, 1);
  ASSERT_FALSE(enemy.hostile);
  Vec3 p = enemy.placement.position;
  EXPECT_NEAR(p.x, 0, 1e-4);
  EXPECT_NEAR(p.z, 0, 1e-4);

  // A bullet's step of 3 units in this frame: 30 hit points.
  Segment bullet{{0, 4, -3}, {0, 4, 0}};
  enemy.TakeDamage(bullet, bullet.end - bullet.start, HitRecord{});
  EXPECT_FLOAT_EQ(enemy.health, 970);
  EXPECT_TRUE(enemy.hostile);
  EXPECT_EQ(enemy.animationName, "injured");
  Run(enemy, 1);
  EXPECT_EQ(enemy.state, Enemy::kRunning);
  EXPECT_LT(enemy.placement.position.z, -20);  // running at 30 towards -z
  // Once hostile it stays so, even with the player out of its cone again.
  EXPECT_TRUE(enemy.hostile);
}

TEST_F(CharacterTest, AnINIGivesItsOwnHealthAndRoar) {
  struct Case {
    const char* keys;
    float health;
    GameSound callOut;
  } cases[] = {
      {"health=6000\nroars=1\n", 6000, GameSound::kRoar},
      {"", Character::kFullHealth, GameSound::kCallOut},
      {"health=-5\nroars=0\n", Character::kFullHealth, GameSound::kCallOut},
      {"health=lots\n", Character::kFullHealth, GameSound::kCallOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    scene.dir.Write("art/big.ini", std::string("[properties]\ntype=enemy\n") + c.keys);
    Enemy e;
    e.Load(nullptr, &world, nullptr, nullptr, "..\\art\\big.ini");
    EXPECT_EQ(e.health, c.health);
    EXPECT_EQ(e.callOut, c.callOut);
    EXPECT_EQ(e.woundCry, c.callOut == GameSound::kRoar ? GameSound::kRoar : GameSound::kGunmanHurt);
  }
}

TEST_F(CharacterTest, AnAlertedEnemyHuntsAPlayerBehindIt) {
  PlacePlayer(120, 180);
  Run(enemy, 1);
  ASSERT_FALSE(enemy.hostile);
  enemy.Act(Enemy::kAlert, 0, 0, 0);
  EXPECT_TRUE(enemy.hostile);
  Run(enemy, 1);
  EXPECT_EQ(enemy.state, Enemy::kRunning);
  EXPECT_LT(enemy.placement.position.z, -20);

  // The dead stay down.
  Enemy fallen;
  fallen.world = &world;
  fallen.health = 0;
  fallen.Act(Enemy::kAlert, 0, 0, 0);
  EXPECT_FALSE(fallen.hostile);
}

TEST_F(CharacterTest, EnemyRunsUpToFiftyUnitsThenStandsAndShoots) {
  enemy.placement.position = {0, 0, 0};
  PlacePlayer(200, 0);
  std::vector<std::string> animations;
  for (float t = 0; t < 8; t += kDt) {
    enemy.Update(kDt, world);
    if (animations.empty() || animations.back() != enemy.animationName)
      animations.push_back(enemy.animationName);
    if (enemy.state == Enemy::kRunning) {
      EXPECT_FLOAT_EQ(enemy.velocity.z, 30);
      EXPECT_FLOAT_EQ(enemy.velocity.x, 0);
    }
  }
  EXPECT_EQ(animations, (std::vector<std::string>{"run1", "shooting"}));
  EXPECT_EQ(enemy.state, Enemy::kShooting);
  float z = enemy.placement.position.z;
  EXPECT_GE(z, 150);
  EXPECT_LT(z, 150 + 30 * kDt + 0.01f);
  // Standing: the horizontal velocity is cut to below what moves a figure.
  EXPECT_LE(std::fabs(enemy.velocity.z), 1);
  Run(enemy, 2);
  EXPECT_FLOAT_EQ(enemy.placement.position.z, z);

  // The player backs off: the chase starts again.
  world.player.placement.position.z = 260;
  Run(enemy, 0.5f);
  EXPECT_EQ(enemy.state, Enemy::kRunning);
  EXPECT_EQ(enemy.animationName, "run1");
  EXPECT_GT(enemy.placement.position.z, z + 10);
}

// The plain with a river across it: z from 100 to 140 under water to the
// given depth.
class River : public Plain {
 public:
  float GroundHeight(float, float z, bool useWater, float*, Vec3*, Plane*) const override {
    return useWater && z > 100 && z < 140 ? depth : 0;
  }
  float depth = 0;
};

TEST_F(CharacterTest, TheChaseWadesShallowWaterButStopsAtDeepWater) {
  struct Case {
    float depth;
    bool reachesThePlayer;  // else stands on the near bank and fires
  } cases[] = {{0, true}, {2, true}, {2.4f, true}, {2.7f, false}, {30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    River river;
    river.depth = c.depth;
    river.player.placement.position = {0, 0, 250};
    Enemy e;
    e.world = &river;
    e.Act(Enemy::kAlert, 0, 0, 0);
    for (float t = 0; t < 10; t += kDt) e.Update(kDt, river);
    EXPECT_EQ(e.state, Enemy::kShooting);
    if (c.reachesThePlayer) {
      EXPECT_GE(e.placement.position.z, 199);
    } else {
      EXPECT_LE(e.placement.position.z, 100 - Enemy::kWadeLookAhead + 1);
      EXPECT_GE(e.placement.position.z, 100 - Enemy::kWadeLookAhead - 1);
    }
  }
}

TEST_F(CharacterTest, InMovieModeAndWhenDeadTheEnemyStopsHunting) {
  PlacePlayer(200, 0);
  Run(enemy, 0.5f);
  ASSERT_EQ(enemy.state, Enemy::kRunning);
  world.movie = true;
  Run(enemy, 0.1f);
  float z = enemy.placement.position.z;
  Run(enemy, 1);
  EXPECT_FLOAT_EQ(enemy.placement.position.z, z);

  world.movie = false;
  enemy.health = 0;
  float yaw = enemy.placement.yaw;
  PlacePlayer(100, 90);
  Run(enemy, 1);
  EXPECT_FLOAT_EQ(enemy.placement.position.z, z);
  EXPECT_EQ(enemy.placement.yaw, yaw);  // no longer turns to the player
  EXPECT_EQ(enemy.animationName, "dead");
}

TEST_F(CharacterTest, TheShotGoesToTheWeaponInHandAimedAtThePlayer) {
  enemy.Load(&scene.device, &world, &scene.meshes, nullptr, WriteFigure());
  ASSERT_EQ(enemy.children.size(), 1u);
  auto& gun = dynamic_cast<Weapon&>(*enemy.Child(0));
  EXPECT_EQ(world.table.size(), 1u);  // the world owns the weapon
  EXPECT_EQ(gun.Holder(), &enemy);
  ASSERT_EQ(world.shots.size(), 1u);
  gun.presentation = true;

  PlacePlayer(40, 0);
  world.player.placement.position.y = 9;
  enemy.Update(kDt, world);
  EXPECT_EQ(enemy.state, Enemy::kShooting);
  EXPECT_EQ(gun.clip, 9);
  EXPECT_EQ(world.shots[0]->emitted, 1);
  EXPECT_FALSE(gun.freeAim);
  EXPECT_FALSE(gun.presentation);
  // From the rifle to the middle of the player's body (no model: a stand-in
  // 8 units tall), not to the ground under his feet.
  Vec3 body = world.player.placement.position + Vec3{0, 4, 0};
  Vec3 aim = Normalize(body - gun.placement.position);
  // (The figure settles a little after taking aim, its rifle with it.)
  Vec3 v = world.shots[0]->velocity;
  EXPECT_NEAR(Length(v), 200, 1e-3);
  EXPECT_GT(Dot(v * (1 / Length(v)), aim), 0.99999f);
  // Carried at three quarters of the 8-unit figure.
  EXPECT_NEAR(gun.placement.position.y, enemy.placement.position.y + 6, 1e-3);

  // It fires whenever the weapon is ready; the weapon's clock runs twice a
  // frame here (the aim and the carrying; the table's pass is the world's).
  Run(enemy, 0.2f);
  EXPECT_LT(gun.clip, 8);
}

TEST_F(CharacterTest, ShotsLeaveFromBeyondTheFiguresReach) {
  // A broad figure, 12 units across: from its middle its shots would start
  // inside it and strike it.
  WriteFigure();
  mesh_fixture::WriteMesh("..\\art\\box.s3d",
                          mesh_fixture::OneSubMesh(mesh_fixture::Box({-6, 0, -6}, {6, 8, 6})));
  enemy.Load(&scene.device, &world, &scene.meshes, nullptr, "..\\art\\figure.ini");
  ASSERT_EQ(world.shots.size(), 1u);
  for (float distance : {45.0f, 20.0f, 8.0f}) {
    SCOPED_TRACE(distance);
    world.shots[0]->emitted = 0;
    PlacePlayer(distance, 0);
    enemy.Act(Enemy::kAlert, 0, 0, 0);
    for (float t = 0; t < 1 && world.shots[0]->emitted == 0; t += kDt) enemy.Update(kDt, world);
    ASSERT_GT(world.shots[0]->emitted, 0);
    const Vec3 from = world.shots[0]->emittedFrom;
    const Vec3 body = world.player.placement.position + Vec3{0, 4, 0};
    if (distance > 12) {
      // Out of the figure's box, towards the player.
      const Vec3 out = from - enemy.placement.position;
      EXPECT_GE(std::max(std::fabs(out.x), std::fabs(out.z)), 6 - 1e-3f);
    } else {
      // Close up, from no farther out than half the way.
      EXPECT_GE(Length(body - from), 0.5f * Length(body - (enemy.placement.position + Vec3{0, 6, 0})) - 1);
    }
    // On the line to the player's body.
    EXPECT_GT(Dot(Normalize(world.shots[0]->velocity), Normalize(body - from)), 0.9999f);
  }
}

TEST_F(CharacterTest, AnyHeldThingGetsPlacedUpdatedAndFired) {
  Held hand;
  enemy.AddChild(&hand);
  PlacePlayer(30, 0);
  enemy.Update(kDt, world);
  // Once by the aim, once as the child in hand.
  EXPECT_EQ(hand.placements, 2);
  EXPECT_EQ(hand.updates, 2);
  ASSERT_EQ(hand.acts.size(), 1u);
  EXPECT_EQ(hand.acts[0].type, 0);
  EXPECT_EQ(hand.acts[0].time, world.now);
  enemy.ClearChildren();

  // Without anything in hand the enemy stands at fifty units and does nothing.
  enemy.Update(kDt, world);
  EXPECT_EQ(enemy.state, Enemy::kShooting);
}

TEST_F(CharacterTest, ActHandsFireAndReloadToTheChildInHand) {
  struct Case {
    int type;
    std::vector<int> childActs;
    const char* animation;
  } cases[] = {
      {0, {0}, "shooting"},
      {1, {0}, ""},
      {2, {2}, ""},
      {3, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Character figure;
    figure.world = &world;
    Held first, second;
    figure.AddChild(&first);
    figure.AddChild(&second);
    figure.SelectChild(1);
    figure.Act(c.type, 5, 6, 7);
    EXPECT_TRUE(first.acts.empty());
    std::vector<int> types;
    for (const Held::ActCall& a : second.acts) {
      types.push_back(a.type);
      EXPECT_EQ(a.time, world.now);
    }
    EXPECT_EQ(types, c.childActs);
    EXPECT_EQ(figure.animationName, c.animation);
    figure.ClearChildren();
  }
  Character empty;
  empty.Act(0, 0, 0, 0);
  EXPECT_EQ(empty.animationName, "");
}

TEST_F(CharacterTest, WoundsAndDeathPlayTheirKeyframes) {
  Character figure;
  figure.Load(&scene.device, &world, &scene.meshes, nullptr, WriteFigure());
  ASSERT_GT(figure.model.Find("injured"), 0);
  EXPECT_EQ(figure.animationName, "idle");
  EXPECT_FLOAT_EQ(figure.health, 1000);

  // Struck through its box: the hit costs ten times the segment.
  figure.UpdateBounds();
  HitRecord hit;
  ASSERT_TRUE(figure.HitTest({0, 4, -5}, {0, 4, 5}, hit));
  EXPECT_FLOAT_EQ(figure.health, 900);
  EXPECT_EQ(figure.model.TargetName(), "injured");
  EXPECT_EQ(figure.model.Next(), figure.model.Find("injured"));

  // Asking for the same name again leaves the running morph alone.
  figure.model.Advance(0.05f);
  float elapsed = figure.model.Elapsed();
  figure.PlayAnimation("injured");
  EXPECT_EQ(figure.model.Elapsed(), elapsed);

  figure.health = 0;
  figure.Update(kDt, world);
  EXPECT_EQ(figure.animationName, "dead");
  EXPECT_EQ(figure.model.TargetName(), "dead");

  // An enemy's fatal wound shows death, not the wound.
  Segment fatal{{0, 4, 0}, {0, 4, 200}};
  enemy.TakeDamage(fatal, fatal.end - fatal.start, HitRecord{});
  EXPECT_FLOAT_EQ(enemy.health, -1000);
  EXPECT_EQ(enemy.animationName, "");
  enemy.velocity = {20, 0, 20};
  enemy.Update(kDt, world);
  EXPECT_EQ(enemy.animationName, "dead");
  EXPECT_EQ(enemy.velocity.x, 0);
  EXPECT_EQ(enemy.velocity.z, 0);
}

TEST_F(CharacterTest, CharacterPhysics) {
  Character figure;
  // Dropped from 20 units it lands and stays on the ground.
  figure.placement.position = {0, 20, 0};
  Run(figure, 3);
  EXPECT_NEAR(figure.placement.position.y, 0, 0.1f);
  EXPECT_EQ(figure.velocity.y, 0);
  // A walk of at most one unit a second in each direction does not move it.
  figure.velocity = {1, 0, -1};
  Run(figure, 1);
  EXPECT_FLOAT_EQ(figure.placement.position.x, 0);
  EXPECT_FLOAT_EQ(figure.placement.position.z, 0);
  // Heading-relative walking: forward along yaw 90 degrees is +x.
  figure.placement.yaw = 90 * kDegrees;
  figure.Walk(10, 0);
  EXPECT_NEAR(figure.velocity.x, 10, 1e-4);
  EXPECT_NEAR(figure.velocity.z, 0, 1e-4);
  Run(figure, 1);
  EXPECT_NEAR(figure.placement.position.x, 10, 0.3f);
  // The dead do not walk.
  figure.health = 0;
  figure.velocity = {};
  figure.Walk(10, 0);
  EXPECT_EQ(figure.velocity.x, 0);
}

TEST_F(CharacterTest, AFigureFallsAndWalksAlikeAtAnyFrameRate) {
  // Dropped from 20 units and walking 10 units a second for half a second:
  // where it is does not depend on how the time was cut into frames.
  std::vector<Vec3> ends;
  for (int fps : {20, 62, 1000}) {
    Character figure;
    figure.placement.position = {0, 20, 0};
    figure.velocity = {10, 0, 0};
    const float dt = 1.0f / static_cast<float>(fps);
    for (int frame = 0; frame < fps / 2; ++frame) figure.Update(dt, world);
    ends.push_back(figure.placement.position);
    EXPECT_NEAR(ends.back().x, ends.front().x, 0.01f * ends.front().x) << fps << " fps";
    EXPECT_NEAR(ends.back().y, ends.front().y, 0.01f * 20) << fps << " fps";
  }
  EXPECT_NEAR(ends.front().x, 5, 0.2f);
  EXPECT_LT(ends.front().y, 20);
}

TEST_F(CharacterTest, EachCharacterStartsItsScriptWithItsHandle) {
  Character figure;
  figure.id = 42;
  figure.Load(nullptr, &world, nullptr, nullptr, "..\\art\\missing.ini");
  EXPECT_EQ(figure.script, 7);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"load ..\\scripts\\enemy.shil", "push 7 42",
                                                 "call 7 SetCharacterHandle 1", "run 100"}));
  // No free slot: no handle to give, but the other scripts still run.
  log.calls.clear();
  log.freeSlot = -1;
  Enemy other;
  other.Load(nullptr, &world, nullptr, nullptr, "..\\art\\missing.ini");
  EXPECT_EQ(other.script, -1);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"load ..\\scripts\\enemy.shil", "run 100"}));
}

class Console : public ScriptOwner {
 public:
  void AddLine(std::string_view text) override { lines.emplace_back(text); }
  void SetShowInput(bool) override {}
  std::vector<std::string> lines;
};

std::unique_ptr<ScriptInput> OpenScript(std::string_view path) {
  std::FILE* f = paths::Open(path, "rb").release();
  if (!f) return nullptr;
  return std::make_unique<ScriptFileInput>(f);
}

TEST_F(CharacterTest, TheScriptIsCalledWithTheHandleBeforeItsFirstSlice) {
  // The call runs the function alone and finishes the script: its main part
  // never runs, and the next update removes it.
  scene.dir.Write("scripts/enemy.shil",
                  "function SetCharacterHandle(h) { Print(\"handle \" . h); }\n"
                  "Print(\"main part\");\n");
  Console console;
  ScriptManager manager(OpenScript);
  manager.SetDefaultOwner(&console);
  CharacterScripts scripts(manager);
  world.scripts = &scripts;
  Enemy figure;
  figure.id = 3;
  figure.Load(nullptr, &world, nullptr, nullptr, "..\\art\\missing.ini");
  ASSERT_GE(figure.script, 0);
  EXPECT_EQ(console.lines, (std::vector<std::string>{"handle 3"}));
  manager.Update();
  EXPECT_EQ(manager.Script(figure.script), nullptr);
  EXPECT_EQ(console.lines.size(), 1u);
}

TEST_F(CharacterTest, TheShippedScriptTakesTheHandleSilently) {
  std::string shipped;
  ASSERT_TRUE(paths::ReadFile((entities_test::DistDir() / "scripts/enemy.shil").string(), shipped));
  scene.dir.Write("scripts/enemy.shil", shipped);
  Console console;
  ScriptManager manager(OpenScript);
  manager.SetDefaultOwner(&console);
  CharacterScripts scripts(manager);
  world.scripts = &scripts;
  Character figure;
  figure.Load(nullptr, &world, nullptr, nullptr, "..\\art\\missing.ini");
  ASSERT_GE(figure.script, 0);
  ASSERT_NE(manager.Script(figure.script), nullptr);
  EXPECT_TRUE(manager.Script(figure.script)->IsFinished());
  EXPECT_TRUE(console.lines.empty()) << console.lines[0];
}

TEST(CharacterObjectMap, PlacesCharactersAndEnemiesWithTheirWeapons) {
  TempGameDir dir;
  dir.Write("art/gun.ini", "[weapon]\nammo=5\nmax_clip_ammo=5\nanimation_file=nostring\n");
  dir.Write("art/enemy.ini", "[properties]\ntype=Enemy\n[weapon]\nweapon=..\\art\\gun.ini\n"
                             "sidearm=..\\art\\gun.ini\n");
  dir.Write("art/guide.ini", "[properties]\ntype=character\n");
  ObjectMap map;
  map.types = {"..\\art\\enemy.ini", "..\\art\\guide.ini"};
  map.placements = {{0, 0.25f, 0.5f, 90, "gun1"}, {1, 0.5f, 0.5f, 0, "ally"}};
  std::string bytes, error;
  ASSERT_TRUE(EncodeObjectMap(map, bytes, error)) << error;
  dir.Write("maps/objects.m4d", bytes);
  MapSpec spec;
  spec.objectmap = "..\\maps\\objects.m4d";
  WriteMap("..\\maps\\test.ini", spec, 32, 32, [](int, int) { return uint8_t(40); },
           [](int, int) { return uint8_t(0); });
  ScriptLog log;
  World world;
  world.SetMessages([](std::string_view) {});
  world.SetScripts(&log);
  ASSERT_TRUE(world.Load(nullptr, "..\\maps\\test.ini", nullptr, nullptr, nullptr, nullptr));

  // Each figure's weapons are registered first, then the figure.
  auto* enemy = dynamic_cast<Enemy*>(world.Placed(2));
  ASSERT_NE(enemy, nullptr);
  EXPECT_EQ(enemy->name, "gun1");
  EXPECT_EQ(enemy->category, Entity::kCategoryPlaced);
  EXPECT_NEAR(enemy->placement.position.x, 32, 1e-3);
  EXPECT_NEAR(enemy->placement.position.y, 100, 1e-3);
  EXPECT_NEAR(enemy->placement.yaw, 90 * kDegrees, 1e-5);
  ASSERT_EQ(enemy->children.size(), 2u);
  EXPECT_EQ(enemy->Child(0), world.Placed(0));
  EXPECT_EQ(enemy->Child(1), world.Placed(1));
  auto* guide = world.Placed(3);
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(dynamic_cast<Enemy*>(guide), nullptr);
  EXPECT_NE(dynamic_cast<Character*>(guide), nullptr);
  EXPECT_EQ(guide->name, "ally");
  EXPECT_EQ(world.Placed(4), nullptr);
  // Two scripts started, each with the handle of a placed figure.
  int pushes = 0;
  for (const std::string& call : log.calls) pushes += call == "push 7 -1";
  EXPECT_EQ(pushes, 2);
  // The level restarts with new figures, each starting a new script.
  log.calls.clear();
  world.Restart();
  pushes = 0;
  for (const std::string& call : log.calls) pushes += call == "push 7 -1";
  EXPECT_EQ(pushes, 2);
  EXPECT_NE(dynamic_cast<Enemy*>(world.Placed(2)), nullptr);
}

}  // namespace

TEST(CharacterObjectMap, AFigureThatFindsNoSlotLeavesItsWeaponUnheld) {
  TempGameDir dir;
  dir.Write("art/gun.ini", "[weapon]\nammo=5\nmax_clip_ammo=5\nanimation_file=nostring\n");
  dir.Write("art/enemy.ini", "[properties]\ntype=enemy\n[weapon]\nweapon=..\\art\\gun.ini\n");
  ObjectMap map;
  map.types = {"..\\art\\enemy.ini"};
  map.placements = {{0, 0.5f, 0.5f, 0, "gun1"}};
  std::string bytes, error;
  ASSERT_TRUE(EncodeObjectMap(map, bytes, error)) << error;
  dir.Write("maps/objects.m4d", bytes);
  MapSpec spec;
  WriteMap("..\\maps\\test.ini", spec, 32, 32, [](int, int) { return uint8_t(40); },
           [](int, int) { return uint8_t(0); });
  World world;
  world.SetMessages([](std::string_view) {});
  ASSERT_TRUE(world.Load(nullptr, "..\\maps\\test.ini", nullptr, nullptr, nullptr, nullptr));
  // One slot left: the weapon takes it, the enemy finds none.
  for (int i = 0; i < World::kPlacedSlots - 1; ++i) ASSERT_GE(world.Register(new Entity), 0);
  ASSERT_TRUE(world.ReadObjectMap("..\\maps\\objects.m4d"));
  auto* gun = dynamic_cast<Weapon*>(world.Placed(World::kPlacedSlots - 1));
  ASSERT_NE(gun, nullptr);
  EXPECT_EQ(gun->Holder(), nullptr);
  world.Update(kDt);  // nothing reaches the deleted enemy
  EXPECT_EQ(world.FindNearest(gun->placement.position, 1), gun);
}
