// What the figures are heard doing, on the silent device: the avatar's steps
// by the ground underfoot, strokes, jump and landing, pain and death; a
// gunman's call-out, the hit and its death; and whose sounds are the
// listener's own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "entities/avatar.h"
#include "entities/enemy.h"
#include "entities/entity_world.h"
#include "entities/game_sounds.h"
#include "support/map_writer.h"
#include "support/sound_fixtures.h"
#include "support/temp_dir.h"
#include "world/world.h"

namespace {

constexpr float kDt = 0.016f;
constexpr int kMapSize = 32;

uint8_t Flat(int, int) { return 40; }     // ground at 100
uint8_t Dry(int, int) { return 0; }
uint8_t Shallow(int, int) { return 41; }  // water 2.5 units deep
uint8_t Deep(int, int) { return 60; }     // water surface at 150

// A placed floor at y = 110 over the whole map.
class Floor : public Entity {
 public:
  bool HitTest(Vec3 start, Vec3 end, HitRecord& hit) override {
    if ((start.y - 110) * (end.y - 110) > 0 || start.y == end.y) return false;
    hit.point = start + ((110 - start.y) / (end.y - start.y)) * (end - start);
    hit.normal = {0, 1, 0};
    return true;
  }
};

// The figures' sound files and a bank that has loaded them; Heard() lists the
// sounds started since the last call, as far as the bank tells (the last of
// each call, and how many).
struct Ear {
  explicit Ear(const TempGameDir& dir) {
    for (const GameSoundFile& row : kGameSoundFiles)
      for (int v = 0; v < row.variants; ++v) {
        std::string path = GameSoundVariantFile(row, v).substr(3);  // without "..\"
        for (char& c : path)
          if (c == '\\') c = '/';
        dir.Write(path, MakeWave(100));
      }
    bank.Init();
  }

  struct Heard {
    int count = 0;
    GameSound last = GameSound::kCount;
  };
  Heard Since() {
    Heard h;
    h.count = bank.PlayCount() - seen;
    seen = bank.PlayCount();
    for (const GameSoundFile& row : kGameSoundFiles)
      for (int v = 0; v < row.variants; ++v)
        if (h.count > 0 && bank.Find(GameSoundVariantFile(row, v)) == bank.LastPlayed())
          h.last = row.sound;
    return h;
  }

  SoundBank bank;
  int seen = 0;
};

class AvatarSoundsTest : public ::testing::Test {
 protected:
  void LoadMap(uint8_t (*ground)(int, int), uint8_t (*water)(int, int), int spacing = 4) {
    MapSpec spec;
    spec.spacing = spacing;
    WriteMap("..\\maps\\test.ini", spec, kMapSize, kMapSize, ground, water);
    world.SetMessages([](std::string_view) {});
    ASSERT_TRUE(world.Load(nullptr, "..\\maps\\test.ini", nullptr, &ear.bank, nullptr, nullptr));
    ear.Since();
  }
  Avatar& Body() { return world.GetAvatar(); }

  // Frames of walking forward (and holding jump); every sound heard on the way.
  std::vector<GameSound> Walk(float seconds, float forward, bool jump = false) {
    std::vector<GameSound> heard;
    for (float t = 0; t < seconds; t += kDt) {
      Body().Walk(forward, 0);
      if (jump) Body().Act(2, 20, 0, 0);
      Body().Update(kDt, world);
      Ear::Heard h = ear.Since();
      EXPECT_LE(h.count, 1) << "one movement sound a frame at most";
      if (h.count > 0) heard.push_back(h.last);
    }
    return heard;
  }

  TempGameDir dir;
  Ear ear{dir};
  World world;
};

TEST_F(AvatarSoundsTest, StepsSoundOfTheGroundUnderfoot) {
  struct Case {
    const char* name;
    uint8_t (*water)(int, int);
    bool onFloor;
    GameSound step;
  } cases[] = {
      {"grass", Dry, false, GameSound::kStepGrass},
      {"wading", Shallow, false, GameSound::kStepWater},
      {"a placed floor", Dry, true, GameSound::kStepRock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadMap(Flat, c.water);
    if (c.onFloor) {
      ASSERT_GE(world.Register(new Floor), 0);
      Body().placement.position.y = 120;
    }
    Walk(2, 0);  // settles, silently
    EXPECT_TRUE(Walk(1, 0).empty()) << "standing still makes no steps";
    std::vector<GameSound> steps = Walk(2, 50);
    // Wading is slower; on foot about 80 units, a step every 12.
    EXPECT_GE(steps.size(), c.water == Shallow ? 2u : 5u);
    EXPECT_LE(steps.size(), 9u);
    for (GameSound s : steps) EXPECT_EQ(s, c.step);
  }
}

TEST_F(AvatarSoundsTest, SlidingDownACliffSoundsOfRock) {
  // 20 units up per 10 along x: ground drawn as cliff, too steep to stand on.
  LoadMap([](int col, int) { return uint8_t(8 * col); }, Dry, 10);
  float ground = world.GroundHeight(200, 160, false, nullptr, nullptr, nullptr);
  Body().placement.position = {200, ground, 160};
  Body().placement.yaw = -1.5707964f;  // down the slope
  std::vector<GameSound> heard = Walk(3, 50);
  ASSERT_GE(heard.size(), 3u);
  EXPECT_EQ(heard[0], GameSound::kLand) << "running off the slope, the avatar comes down on it";
  for (size_t i = 1; i < heard.size(); ++i) EXPECT_EQ(heard[i], GameSound::kStepRock) << i;
}

TEST_F(AvatarSoundsTest, AJumpAndItsLandingAreHeardOnceEach) {
  LoadMap(Flat, Dry);
  Walk(1, 0);
  Body().Act(2, 50, 0, 0);
  Ear::Heard jump = ear.Since();
  EXPECT_EQ(jump.count, 1);
  EXPECT_EQ(jump.last, GameSound::kJump);
  EXPECT_EQ(Walk(2, 0), std::vector<GameSound>{GameSound::kLand});

  // A drop of two units is a step down, not a fall.
  Body().placement.position.y += 2;
  EXPECT_TRUE(Walk(1, 0).empty());
}

TEST_F(AvatarSoundsTest, StrokesByTheDistanceSwumNotByTheKeyHeld) {
  LoadMap(Flat, Deep);
  Walk(2, 0);
  ASSERT_TRUE(Body().inWater);
  std::vector<GameSound> strokes = Walk(3, 50, true);
  // Swimming up and ahead at about 25 units a second: a stroke every 16.
  EXPECT_GE(strokes.size(), 2u);
  EXPECT_LE(strokes.size(), 8u);
  for (GameSound s : strokes) EXPECT_EQ(s, GameSound::kSwim);
}

TEST_F(AvatarSoundsTest, WoundsHurtUntilTheFatalOne) {
  LoadMap(Flat, Dry);
  struct Case {
    Vec3 impact;  // ten health a unit
    int count;
    GameSound sound;
  } cases[] = {
      {{0, 0, 50}, 1, GameSound::kPain},   // 1000 -> 500
      {{0, 0, 49}, 1, GameSound::kPain},   // -> 10
      {{0, 0, 2}, 1, GameSound::kDeath},   // -> -10
      {{0, 0, 10}, 0, GameSound::kCount},  // the dead are silent
  };
  for (const Case& c : cases) {
    Body().TakeDamage({}, c.impact, {});
    Ear::Heard h = ear.Since();
    EXPECT_EQ(h.count, c.count) << Body().health;
    EXPECT_EQ(h.last, c.sound) << Body().health;
  }
}

// The endless plain of the bare entity world, with a player on it; wet
// puts it under shallow water, up tilts its ground.
class Plain : public EntityWorld {
 public:
  float GroundHeight(float, float, bool, float* groundUp, Vec3*, Plane*) const override {
    if (groundUp) *groundUp = up;
    return 0;
  }
  bool IsUnderWater(Vec3 point, Vec3*) const override { return wet && point.y <= 2; }
  int Register(Entity*) override { return -1; }
  Entity* FindNearest(Vec3, float) override { return nullptr; }
  bool HitAny(Vec3, Vec3, HitRecord&, bool) override { return false; }
  const Entity* LocalAvatar() const override { return &player; }
  Entity player;
  bool wet = false;
  float up = 1;
  Plain() { player.health = 1000; }  // alive: gunmen stand down for a dead player
};

struct FigureSoundsTest : ::testing::Test {
  void SetUp() override {
    world.BindSounds(&ear.bank);
    ear.Since();
  }
  TempGameDir dir;
  Ear ear{dir};
  Plain world;
};

TEST_F(FigureSoundsTest, OnlyTheLocalAvatarAndWhatItHoldsAreTheListenersOwn) {
  // The listener stays at the origin; 5000 units is beyond hearing, so only
  // the listener's own sounds are heard from there.
  const Vec3 far{5000, 0, 0};
  world.player.placement.position = far;
  Entity stranger, playersGun, strangersGun;
  for (Entity* e : {&stranger, &playersGun, &strangersGun}) {
    e->world = &world;
    e->placement.position = far;
  }
  world.player.world = &world;
  world.player.AddChild(&playersGun);
  stranger.AddChild(&strangersGun);
  struct Case {
    const char* name;
    Entity* source;
    int heard;
  } cases[] = {
      {"the local avatar", &world.player, 1}, {"its weapon", &playersGun, 1},
      {"someone else", &stranger, 0},         {"their weapon", &strangersGun, 0},
  };
  for (const Case& c : cases) {
    c.source->PlaySound(GameSound::kPain);
    EXPECT_EQ(ear.Since().count, c.heard) << c.name;
  }
  world.PlaySound(GameSound::kHit);  // no source: the listener's own
  EXPECT_EQ(ear.Since().count, 1);
  stranger.placement.position = {100, 0, 0};
  stranger.PlaySound(GameSound::kPain);
  EXPECT_EQ(ear.Since().count, 1) << "within hearing";

  world.BindSounds(nullptr);
  world.player.PlaySound(GameSound::kPain);
  EXPECT_EQ(ear.Since().count, 0) << "no bank, no sound";
}

TEST_F(FigureSoundsTest, AGunmanCallsOutOnceCriesOutAtWoundsAndWhenItDies) {
  Enemy enemy;
  enemy.world = &world;
  world.player.placement.position = {0, 0, 40};  // straight ahead, within range: it stands and aims
  enemy.Update(kDt, world);
  Ear::Heard callOut = ear.Since();
  EXPECT_EQ(callOut.count, 1);
  EXPECT_EQ(callOut.last, GameSound::kCallOut);
  for (int i = 0; i < 30; ++i) enemy.Update(kDt, world);
  EXPECT_EQ(ear.Since().count, 0) << "once hostile, it calls no more";

  // A gunman shot before it saw the player calls out as well.
  Enemy shot;
  shot.world = &world;
  shot.TakeDamage({}, {0, 0, 10}, {});
  EXPECT_EQ(ear.Since().count, 2);  // the call-out, then the hit
  EXPECT_EQ(ear.bank.LastPlayed(), ear.bank.Find(kGameSoundFiles[size_t(GameSound::kHit)].file));

  struct Case {
    Vec3 impact;
    int count;
    GameSound last;
  } cases[] = {
      {{0, 0, 50}, 2, GameSound::kGunmanHurt},  // 1000 -> 500: the hit, then the cry
      {{0, 0, 60}, 2, GameSound::kDeath},  // the hit, then the death
      {{0, 0, 10}, 1, GameSound::kHit},    // the body: no second death
  };
  for (const Case& c : cases) {
    enemy.TakeDamage({}, c.impact, {});
    Ear::Heard h = ear.Since();
    EXPECT_EQ(h.count, c.count) << enemy.health;
    EXPECT_EQ(h.last, c.last) << enemy.health;
  }
}

// A gunman running up is heard a step every ten units, by the ground under
// him; one standing is not.
TEST_F(FigureSoundsTest, ARunningGunmanStepsByTheGroundUnderHim) {
  struct Case {
    const char* ground;
    bool wet;
    float up;
    GameSound step;
  } cases[] = {
      {"grass", false, 1, GameSound::kStepGrass},
      {"shallow water", true, 1, GameSound::kStepWater},
      {"a cliff", false, 0.5f, GameSound::kStepRock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ground);
    world.wet = c.wet;
    world.up = c.up;
    Enemy enemy;
    enemy.world = &world;
    enemy.hostile = true;
    world.player.placement.position = {0, 0, 250};
    // One second at the run: 30 units, three steps.
    for (int i = 0; i < 50; ++i) enemy.Update(0.02f, world);
    Ear::Heard h = ear.Since();
    EXPECT_EQ(h.count, 3);
    EXPECT_EQ(h.last, c.step);

    world.player.placement.position = enemy.placement.position + Vec3{0, 0, 20};
    for (int i = 0; i < 50; ++i) enemy.Update(0.02f, world);
    EXPECT_EQ(ear.Since().count, 0) << "within range it stands and makes no step";
  }
}

// A sound of several takes plays each in turn and then the first again.
TEST_F(FigureSoundsTest, TakesOfASoundPlayInTurn) {
  for (GameSound sound : {GameSound::kStepGrass, GameSound::kCallOut, GameSound::kRoar}) {
    const GameSoundFile& row = kGameSoundFiles[size_t(sound)];
    SCOPED_TRACE(std::string(row.file));
    ASSERT_GT(row.variants, 1);
    for (int i = 0; i <= row.variants; ++i) {
      world.PlaySound(sound);
      EXPECT_EQ(ear.bank.LastPlayed(), ear.bank.Find(GameSoundVariantFile(row, i % row.variants)))
          << i;
    }
  }
}

}  // namespace
