// The shipped player, gunmen and weapons as the game loads them from
// build/dist: every keyframe of an animation list is a mesh that morphs into
// every other, the names the figures and weapons ask for are there, the gunmen carry a working rifle, and
// the canyon places them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "entities/animated_model.h"
#include "entities/mesh.h"
#include "entities/weapon.h"
#include "entities_scene.h"
#include "files/ini_file.h"
#include "files/paths.h"
#include "support/figure_keyframes.h"
#include "world/object_map.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kAnimations = "..\\art\\characters\\anim_terrorist.3da";
constexpr const char* kPlayerAnimations = "..\\art\\characters\\anim_player.3da";
constexpr const char* kGuardianAnimations = "..\\art\\characters\\anim_guardian.3da";
constexpr const char* kEnemy = "..\\art\\characters\\terrorist.ini";

class CharactersContent : public ::testing::Test {
 protected:
  void SetUp() override {
    old = fs::current_path();
    fs::current_path(entities_test::DistDir() / "bin");
    device.SelectRenderer(RendererKind::Null);
    DisplayMode mode;
    mode.width = mode.height = 64;
    mode.bitsPerPixel = 32;
    ASSERT_EQ(device.Create(nullptr, mode, 1000), 0);
  }
  void TearDown() override { fs::current_path(old); }

  fs::path old;
  GraphicsDevice device;
  MeshManager meshes{device};
};

// Every animated model the game ships: the keyframes its code and scripts
// ask for, how many triangles it is made of, and for a figure how tall it
// stands (within a sixteenth of that: half a unit for a man) and how low
// it lies once fallen.
struct Animated {
  const char* list;
  std::vector<const char*> names;
  int leastTriangles;
  float height = 0;  // 0: not a figure
  float fallenTop = 0;
};

const std::vector<const char*> kWeaponKeyframes = {"idle", "shooting", "reloading"};

TEST_F(CharactersContent, EveryKeyframeMorphsIntoEveryOther) {
  const Animated models[] = {
      // People as tall as the player's eye needs (6 units at three quarters).
      {kAnimations, kFigureKeyframes, 600, 8, 2.5f},
      {kPlayerAnimations, kFigureKeyframes, 600, 8, 2.5f},
      // The lake's guardian towers over them, twice a man's height.
      {kGuardianAnimations, kFigureKeyframes, 600, 16.2f, 6},
      {"..\\art\\objects\\weapons\\rifle.3da", kWeaponKeyframes, 300},
      {"..\\art\\objects\\weapons\\pistol.3da", kWeaponKeyframes, 100},
  };
  for (const Animated& animated : models) {
    SCOPED_TRACE(animated.list);
    AnimatedModel model;
    ASSERT_TRUE(model.Load(device, meshes, animated.list));
    std::set<std::string> names;
    for (const KeyframeRecord& r : model.Records()) names.insert(r.name);
    for (const char* wanted : animated.names) EXPECT_TRUE(names.count(wanted)) << wanted;

    const Mesh* first = meshes.Get(model.Records()[0].mesh);
    ASSERT_NE(first, nullptr);
    for (const KeyframeRecord& r : model.Records()) {
      SCOPED_TRACE(r.name);
      EXPECT_TRUE(names.count(r.nextName)) << r.nextName;
      EXPECT_GT(r.duration, 0);
      const Mesh* mesh = meshes.Get(r.mesh);
      ASSERT_NE(mesh, nullptr) << r.meshFile;
      ASSERT_EQ(mesh->SubMeshCount(), first->SubMeshCount());
      int triangles = 0;
      for (int i = 0; i < mesh->SubMeshCount(); ++i) {
        EXPECT_EQ(mesh->GetSubMesh(i).vertexCount, first->GetSubMesh(i).vertexCount);
        EXPECT_EQ(mesh->GetSubMesh(i).triangleCount, first->GetSubMesh(i).triangleCount);
        triangles += mesh->GetSubMesh(i).triangleCount;
      }
      EXPECT_GE(triangles, animated.leastTriangles);
      ASSERT_FALSE(mesh->Materials().empty());
      EXPECT_GE(mesh->Materials()[0].texture, 0);
      if (animated.height == 0) continue;
      // The dying go down and the fallen lie flat.
      if (r.name == "fallen") {
        EXPECT_LT(mesh->Box().max.y, animated.fallenTop);
      } else if (r.name != "dead") {
        EXPECT_NEAR(mesh->Box().max.y, animated.height, animated.height / 16);
      }
    }
  }
}

TEST_F(CharactersContent, GunmenAreEnemiesWithARifleAndTheCanyonPlacesThem) {
  EXPECT_EQ(IniFile::ReadString(kEnemy, "properties", "type"), "enemy");
  EXPECT_EQ(IniFile::ReadString(kEnemy, "graphics", "animation_file"), kAnimations);
  EXPECT_EQ(IniFile::ReadString("..\\art\\characters\\avatar.ini", "graphics", "animation_file"),
            kPlayerAnimations);
  Weapon rifle;
  std::string rifleFile = IniFile::ReadString(kEnemy, "weapon", "weapon");
  ASSERT_TRUE(paths::FileExists(rifleFile)) << rifleFile;
  rifle.Load(&device, nullptr, &meshes, nullptr, rifleFile);
  EXPECT_GT(rifle.clip, 0);
  EXPECT_GT(rifle.fireDelay, 0);
  EXPECT_GT(rifle.projectileSpeed, 0);
  EXPECT_TRUE(paths::FileExists(IniFile::ReadString(rifleFile, "weapon", "particles")));

  ObjectMap map;
  std::string error;
  ASSERT_TRUE(ReadObjectMapFile("..\\maps\\canyon\\objects.m4d", map, error)) << error;
  ASSERT_FALSE(map.types.empty());
  EXPECT_EQ(map.types[0], "..\\art\\characters\\avatar.ini");
  int enemies = 0;
  for (const ObjectPlacement& p : map.placements) enemies += map.types[p.type] == kEnemy;
  EXPECT_GE(enemies, 2);
}

// The guardian's bolts leap from it: a weapon model would be drawn where a
// man holds his rifle, hanging in front of its belly.
TEST_F(CharactersContent, TheGuardiansAttacksHoldNoModel) {
  const char* const guardian = "..\\art\\characters\\guardian.ini";
  for (const char* key : {"weapon", "sidearm"}) {
    SCOPED_TRACE(key);
    std::string file = IniFile::ReadString(guardian, "weapon", key);
    ASSERT_TRUE(paths::FileExists(file)) << file;
    Weapon attack;
    attack.Load(&device, nullptr, &meshes, nullptr, file);
    EXPECT_GT(attack.fireDelay, 0);
    EXPECT_TRUE(attack.model.Records().empty());
  }
}

}  // namespace
