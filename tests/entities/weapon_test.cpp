// Weapons on a small flat map (Null back end, silent audio): fire rate and
// ammunition, reloads, the shots the projectile system flies and the damage
// they do through HitTest, the ammunition display, the sounds by slot, the
// avatar's weapon keys and weapons placed by the object map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "entities/avatar.h"
#include "entities/camera.h"
#include "entities/model_entity.h"
#include "entities/weapon.h"
#include "entities_scene.h"
#include "files/ini_file.h"
#include "audio/sound.h"
#include "render/text_printer.h"
#include "support/map_writer.h"
#include "support/mesh_writer.h"
#include "support/sound_fixtures.h"
#include "world/object_map.h"
#include "world/particle_system.h"
#include "world/world.h"

namespace {

constexpr float kDt = 0.01f;
constexpr int kMapSize = 32;  // spacing 4: the ground is 120 units across
constexpr float kGround = 100;
constexpr float kQuarterTurn = 1.5707964f;

uint8_t Flat(int, int) { return 40; }  // ground at 100
uint8_t Dry(int, int) { return 0; }

// Takes damage as characters do: ten times the length of the striking step.
class Target : public ModelEntity {
 public:
  void TakeDamage(const Segment&, Vec3 impact, const HitRecord&) override {
    health -= 10 * Length(impact);
    ++hits;
  }
  int hits = 0;
};

struct Printed {
  std::string face, text;
  int size = 0;
  float x = 0, y = 0;
  uint32_t colour = 0;
};

struct Printer : TextPrinter {
  std::vector<Printed> lines;
  void Print(std::string_view face, int size, float x, float y, bool, uint32_t colour,
             std::string_view text) override {
    lines.push_back({std::string(face), std::string(text), size, x, y, colour});
  }
};

struct WeaponKeys {
  int ammo = 30;
  int maxClip = 10;
  int rateOfFire = 100;
  int reloadTime = 500;
  int speed = 200;
  std::string particles = "..\\art\\objects\\weapons\\shot.ini";
  std::string animation = "nostring";
  std::string fireSound = "..\\art\\sounds\\fire.wav";
  std::string reloadSound = "..\\art\\sounds\\reload.wav";
};

class WeaponTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene.created);
    MapSpec spec;
    spec.spacing = 4;
    WriteMap("..\\maps\\test.ini", spec, kMapSize, kMapSize, Flat, Dry);
    world.SetMessages([](std::string_view) {});
    ASSERT_TRUE(world.Load(nullptr, "..\\maps\\test.ini", nullptr, nullptr, nullptr, nullptr));
    scene.dir.Write("art/objects/weapons/smoke.ini",
                    "[graphics]\nparticles=40\nparticle_speed=2\nparticle_life=400\n");
    scene.dir.Write("art/objects/weapons/shot.ini",
                    "[graphics]\nparticles=8\nparticle_speed=0\nparticle_life=3000\n"
                    "particle_collisions=2\nparticle_nodust=1\n");
    scene.dir.Write("art/sounds/fire.wav", MakeWave(400));
    scene.dir.Write("art/sounds/reload.wav", MakeWave(800));
  }

  std::string WriteWeapon(const WeaponKeys& k, const std::string& name = "test") {
    std::string ini = "[weapon]\nammo=" + std::to_string(k.ammo) +
                      "\nmax_clip_ammo=" + std::to_string(k.maxClip) + "\nmax_ammo=90" +
                      "\nrate_of_fire=" + std::to_string(k.rateOfFire) +
                      "\nreload_time=" + std::to_string(k.reloadTime) +
                      "\nprojectile_speed=" + std::to_string(k.speed) +
                      "\nanimation_file=" + k.animation + "\nfire_sound=" + k.fireSound +
                      "\nreload_sound=" + k.reloadSound + "\nparticles=" + k.particles + "\n";
    scene.dir.Write("art/objects/weapons/" + name + ".ini", ini);
    return "..\\art\\objects\\weapons\\" + name + ".ini";
  }

  // A weapon lying at the centre of the map, facing yaw.
  void Place(Weapon& weapon, float yaw = 0) {
    weapon.SetPlacement({{64, kGround + 6, 64}, yaw, 0, 0});
    weapon.Update(0, world);
  }

  void Run(Weapon& weapon, float seconds, float dt = kDt) {
    for (float t = 0; t < seconds; t += dt) weapon.Update(dt, world);
  }

  static ParticleSystem& Shots(Weapon& weapon) {
    return dynamic_cast<ParticleSystem&>(*weapon.projectiles);
  }

  entities_test::Scene scene{RendererKind::Null, 320, 240};
  World world;
};

TEST_F(WeaponTest, FiresAtItsRateUntilClipAndReserveAreEmpty) {
  Weapon weapon;
  WeaponKeys keys;
  keys.ammo = 0;
  keys.maxClip = 2;
  weapon.Load(nullptr, &world, nullptr, nullptr, WriteWeapon(keys));
  Place(weapon);
  ASSERT_EQ(weapon.clip, 2);
  weapon.Act(Weapon::kFire, 0, 0, 0);
  EXPECT_EQ(weapon.clip, 1);
  EXPECT_EQ(weapon.state, Weapon::kCoolingDown);
  // Cooling down for 100 ms of its own timer: refused at 90, ready past 100.
  Run(weapon, 0.09f);
  weapon.Act(Weapon::kFire, 0, 0, 0);
  EXPECT_EQ(weapon.clip, 1);
  Run(weapon, 0.02f);
  EXPECT_EQ(weapon.state, Weapon::kReady);
  weapon.Act(Weapon::kFire, 0, 0, 0);
  EXPECT_EQ(weapon.clip, 0);
  EXPECT_EQ(Shots(weapon).LiveCount(), 2);
  // Nothing left: no shot and no reload.
  Run(weapon, 0.2f);
  weapon.Act(Weapon::kFire, 0, 0, 0);
  EXPECT_EQ(weapon.clip, 0);
  EXPECT_EQ(weapon.state, Weapon::kReady);
}

TEST_F(WeaponTest, AHeldWeaponCoolsDownTwiceAsFast) {
  // Registered with the world and updated by its holder, the weapon in hand
  // runs its timer twice a frame.
  scene.dir.Write("art/characters/gunner.ini",
                  "[weapon]\nweapon=" + WriteWeapon(WeaponKeys{}) + "\n");
  Avatar& avatar = world.GetAvatar();
  avatar.Load(nullptr, &world, nullptr, nullptr, "..\\art\\characters\\gunner.ini");
  ASSERT_EQ(avatar.children.size(), 1u);
  auto& held = dynamic_cast<Weapon&>(*avatar.Child(0));
  world.Update(kDt);
  avatar.Act(0, 0, 0, 0);
  ASSERT_EQ(held.clip, 9);
  for (int i = 0; i < 4; ++i) world.Update(kDt);  // 40 ms: 80 of the weapon's
  avatar.Act(0, 0, 0, 0);
  EXPECT_EQ(held.clip, 9);
  for (int i = 0; i < 2; ++i) world.Update(kDt);  // 60 ms
  avatar.Act(0, 0, 0, 0);
  EXPECT_EQ(held.clip, 8);
}

TEST_F(WeaponTest, ReloadsFromTheReserve) {
  struct Case {
    int ammo, maxClip, clipAtReload;
    int clipAfter, ammoAfter;
  } cases[] = {
      {30, 10, 4, 10, 24},
      {5, 10, 0, 5, 0},  // the reserve runs dry
      {0, 10, 3, 3, 0},  // nothing to refill from: animation and sound only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ammo);
    Weapon weapon;
    WeaponKeys keys;
    keys.ammo = c.ammo;
    keys.maxClip = c.maxClip;
    weapon.Load(nullptr, &world, nullptr, nullptr, WriteWeapon(keys));
    weapon.clip = c.clipAtReload;
    weapon.Act(Weapon::kReload, 0, 0, 0);
    EXPECT_EQ(weapon.state, Weapon::kReloading);
    Run(weapon, 0.45f);
    // A second reload during the first neither restarts nor lengthens it.
    weapon.Act(Weapon::kReload, 0, 0, 0);
    weapon.Act(Weapon::kFire, 0, 0, 0);
    EXPECT_EQ(weapon.clip, c.clipAtReload);
    Run(weapon, 0.1f);
    EXPECT_EQ(weapon.state, Weapon::kReady);
    EXPECT_EQ(weapon.clip, c.clipAfter);
    EXPECT_EQ(weapon.ammo, c.ammoAfter);
  }
}

TEST_F(WeaponTest, AnEmptiedClipReloadsByItself) {
  Weapon weapon;
  WeaponKeys keys;
  keys.ammo = 5;
  keys.maxClip = 1;
  weapon.Load(nullptr, &world, nullptr, nullptr, WriteWeapon(keys));
  Place(weapon);
  weapon.Act(Weapon::kFire, 0, 0, 0);
  EXPECT_EQ(weapon.state, Weapon::kReloading);
  EXPECT_FLOAT_EQ(weapon.timer, 500);
  Run(weapon, 0.52f);
  EXPECT_EQ(weapon.clip, 1);
  EXPECT_EQ(weapon.ammo, 4);
}

TEST_F(WeaponTest, ShotsFlyWithTheProjectileSpeedAlongTheAim) {
  struct Case {
    float yaw, pitch;
    Vec3 direction;
  } cases[] = {
      {0, 0, {0, 0, 1}},
      {kQuarterTurn, 0, {1, 0, 0}},
      {0, 0.5f, {0, -std::sin(0.5f), std::cos(0.5f)}},  // pitched down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaw);
    Weapon weapon;
    weapon.Load(nullptr, &world, nullptr, nullptr, WriteWeapon(WeaponKeys{}));
    weapon.SetPlacement({{64, kGround + 6, 64}, c.yaw, c.pitch, 0});
    weapon.Update(0, world);
    weapon.Act(Weapon::kFire, 0, 0, 0);
    ParticleSystem& shots = Shots(weapon);
    ASSERT_EQ(shots.LiveCount(), 1);
    const Particle& p = shots.particles[0];
    EXPECT_NEAR(p.velocity.x, 200 * c.direction.x, 1e-3);
    EXPECT_NEAR(p.velocity.y, 200 * c.direction.y, 1e-3);
    EXPECT_NEAR(p.velocity.z, 200 * c.direction.z, 1e-3);
    // From the muzzle: its first step (a sixtieth of a second) is already flown.
    Vec3 from = weapon.placement.position;
    EXPECT_NEAR(Length(p.position - from), 200.0f / 60, 1e-3);
  }
  // Aim overrides the weapon's heading from then on.
  Weapon weapon;
  weapon.Load(nullptr, &world, nullptr, nullptr, WriteWeapon(WeaponKeys{}));
  Place(weapon);
  weapon.Aim({0, 0, -3});
  weapon.Update(kDt, world);
  weapon.Act(Weapon::kFire, 0, 0, 0);
  EXPECT_FALSE(weapon.freeAim);
  EXPECT_NEAR(Shots(weapon).particles[0].velocity.z, -200, 1e-3);
}

TEST_F(WeaponTest, AShotDamagesWhatItStrikesThroughHitTestWhateverTheFrameRate) {
  mesh_fixture::WriteMesh("..\\art\\target.s3d",
                          mesh_fixture::OneSubMesh(mesh_fixture::Box({-4, 0, -1}, {4, 12, 1})));
  mesh_fixture::WriteAnimationList("..\\art\\target.3da",
                                   {{"idle1", "..\\art\\target.s3d", "idle1", "1000"}});
  // A thousand frames a second used to make a hit a scratch, ten a deadly blow;
  // and a target at the muzzle, struck on the shot's first step, took six
  // times the damage.
  struct Case {
    float dt, targetZ;
  } cases[] = {{0.001f, 100}, {kDt, 100}, {0.1f, 100}, {kDt, 67}};
  for (auto [dt, targetZ] : cases) {
    SCOPED_TRACE(testing::Message() << "dt " << dt << " at z " << targetZ);
    auto target = std::make_unique<Target>();
    ASSERT_TRUE(target->model.Load(scene.device, scene.meshes, "..\\art\\target.3da"));
    target->health = 100;
    target->placement.position = {65, kGround, targetZ};
    Target* struck = target.get();
    ASSERT_GE(world.Register(target.release()), 0);

    Weapon weapon;
    weapon.Load(nullptr, &world, nullptr, nullptr, WriteWeapon(WeaponKeys{}));
    Place(weapon);
    weapon.Act(Weapon::kFire, 0, 0, 0);
    Run(weapon, 0.3f, dt);
    ASSERT_EQ(struck->hits, 1);
    // Shots step a sixtieth of a second: at 200 units per second that is 10/3
    // units, 100/3 health.
    EXPECT_NEAR(struck->health, 100 - 100.0f / 3, 1e-2);
    const Particle& shot = Shots(weapon).particles[0];
    EXPECT_FALSE(shot.active);  // bounced off, slowed and no longer harmful
    EXPECT_LT(shot.position.z, targetZ);
    struck->placement.position.x += 500;  // out of the next case's line of fire
  }
}

TEST_F(WeaponTest, TheHudShowsClipAndReserveOnTheHoldingSide) {
  struct Case {
    int ammo;
    float clipX, ammoX;
  } cases[] = {
      {30, 320 - 105, 320 - 60},  // rounds in reserve: held on the right
      {0, 15, 60},
  };
  Printer printer;
  scene.device.SetTextPrinter(&printer);
  Camera& camera = world.GetCamera();
  camera.mode = Camera::kFirstPerson;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ammo);
    Weapon weapon;
    WeaponKeys keys;
    keys.ammo = c.ammo;
    weapon.Load(&scene.device, &world, &scene.meshes, nullptr, WriteWeapon(keys));
    weapon.clip = 7;
    printer.lines.clear();
    weapon.DrawHud(scene.device, &camera);
    EXPECT_FALSE(weapon.hitsAvatar);
    ASSERT_EQ(printer.lines.size(), 2u);
    const Printed& clip = printer.lines[0];
    const Printed& ammo = printer.lines[1];
    EXPECT_EQ(clip.text, "7");
    EXPECT_EQ(clip.colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(clip.x, c.clipX);
    EXPECT_EQ(ammo.text, std::to_string(c.ammo));
    EXPECT_EQ(ammo.colour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(ammo.x, c.ammoX);
    for (const Printed& p : printer.lines) {
      EXPECT_EQ(p.face, "Lucida Console");
      EXPECT_EQ(p.size, 16);
      EXPECT_FLOAT_EQ(p.y, 240 - 32);
    }
  }
  scene.device.SetTextPrinter(nullptr);
}

TEST_F(WeaponTest, PlaysItsSoundsBySlot) {
  SoundBank bank;
  ASSERT_TRUE(bank.Init());
  world.BindSounds(&bank);
  Weapon weapon;
  weapon.Load(nullptr, &world, nullptr, &bank, WriteWeapon(WeaponKeys{}));
  ASSERT_EQ(weapon.fireSound, bank.Find("..\\art\\sounds\\fire.wav"));
  ASSERT_EQ(weapon.reloadSound, bank.Find("..\\art\\sounds\\reload.wav"));
  ASSERT_GE(weapon.fireSound, 0);
  ASSERT_NE(weapon.fireSound, weapon.reloadSound);
  weapon.Act(Weapon::kFire, 0, 0, 0);
  EXPECT_EQ(bank.LastPlayed(), weapon.fireSound);
  weapon.Act(Weapon::kReload, 0, 0, 0);
  EXPECT_EQ(bank.LastPlayed(), weapon.reloadSound);
  weapon.Act(Weapon::kReload, 0, 0, 0);  // already reloading: silent
  EXPECT_EQ(bank.PlayCount(), 2);

  // Missing sound files, model and projectiles: the weapon still works.
  Weapon quiet;
  WeaponKeys keys;
  keys.fireSound = "..\\art\\sounds\\missing.wav";
  keys.reloadSound = "nostring";
  keys.particles = "nostring";
  quiet.Load(&scene.device, &world, &scene.meshes, &bank, WriteWeapon(keys, "quiet"));
  EXPECT_EQ(quiet.fireSound, -1);
  EXPECT_EQ(quiet.reloadSound, -1);
  EXPECT_EQ(quiet.projectiles, nullptr);
  Place(quiet);
  quiet.Act(Weapon::kFire, 0, 0, 0);
  quiet.Act(Weapon::kReload, 0, 0, 0);
  EXPECT_EQ(quiet.clip, 9);
  EXPECT_EQ(bank.PlayCount(), 2);
}

TEST_F(WeaponTest, TheAvatarCarriesItsWeaponKeysInOrder) {
  std::string rifle = WriteWeapon(WeaponKeys{}, "rifle");
  std::string pistol = WriteWeapon(WeaponKeys{}, "pistol");
  // No "sidearm": the children count only the keys present; a missing file
  // still makes a weapon.
  scene.dir.Write("art/characters/carrier.ini",
                  "[weapon]\nweapon=" + rifle + "\nthird=" + pistol +
                      "\nfifth=..\\art\\objects\\weapons\\gone.ini\n");
  Avatar& avatar = world.GetAvatar();
  avatar.Load(nullptr, &world, nullptr, nullptr, "..\\art\\characters\\carrier.ini");
  ASSERT_EQ(avatar.children.size(), 3u);
  EXPECT_EQ(world.Placed(0), avatar.Child(0));
  EXPECT_EQ(world.Placed(1), avatar.Child(1));
  EXPECT_EQ(world.Placed(2), avatar.Child(2));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(avatar.Child(i)->Holder(), &avatar);
  EXPECT_EQ(dynamic_cast<Weapon&>(*avatar.Child(1)).projectileSpeed, 200);
  EXPECT_EQ(dynamic_cast<Weapon&>(*avatar.Child(2)).maxClip, 0);

  // The weapon in hand rides beside the avatar's hand, 1.6 units off at 30
  // degrees to the right.
  avatar.placement = {{64, kGround, 64}, 0, 0, 0};
  world.Update(kDt);
  Vec3 hand = avatar.Child(0)->placement.position;
  EXPECT_NEAR(hand.x, avatar.placement.position.x + 0.8f, 1e-3);
  EXPECT_NEAR(hand.z, avatar.placement.position.z + 1.6f * std::cos(0.5235988f), 1e-3);

  // The restart deletes the weapons with the rest; the avatar keeps none of them.
  world.Restart();
  EXPECT_TRUE(avatar.children.empty());
}

TEST_F(WeaponTest, TheObjectMapPlacesWeapons) {
  ObjectMap map;
  map.types = {WriteWeapon(WeaponKeys{}, "placed")};
  map.placements = {{0, 0.5f, 0.5f, 90, "gun1"}};
  std::string bytes, error;
  ASSERT_TRUE(EncodeObjectMap(map, bytes, error)) << error;
  scene.dir.Write("maps/guns.m4d", bytes);
  std::string ini = scene.dir.Read("art/objects/weapons/placed.ini");
  scene.dir.Write("art/objects/weapons/placed.ini",
                  ini + "[properties]\ntype=weapon\ncollectible=1\n");
  ASSERT_TRUE(world.ReadObjectMap("..\\maps\\guns.m4d"));
  auto* weapon = dynamic_cast<Weapon*>(world.Placed(0));
  ASSERT_NE(weapon, nullptr);
  EXPECT_EQ(weapon->name, "gun1");
  EXPECT_EQ(weapon->category, Entity::kCategoryPlaced);
  EXPECT_TRUE(weapon->collectible);
  EXPECT_EQ(weapon->Holder(), nullptr);
  const Terrain& ground = world.GetTerrain();
  float centre = float(ground.Spacing() * ground.MapWidth()) * 0.5f;
  // Heading 90 degrees, held 30 degrees further round.
  EXPECT_NEAR(weapon->placement.position.x, centre + 1.6f * std::sin(2.0943951f), 1e-3);
  EXPECT_NEAR(weapon->placement.position.y, kGround, 1e-3);
  EXPECT_NEAR(weapon->placement.yaw, kQuarterTurn, 1e-5);
}

}  // namespace
