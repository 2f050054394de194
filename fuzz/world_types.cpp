// Type INI files as the object map names them: the same bytes loaded as an
// avatar, an enemy, a weapon and a decoration (with the weapons they name),
// placed in a world and stepped.
#include <cstdint>
#include <memory>
#include <string_view>

#include "entities/avatar.h"
#include "entities/enemy.h"
#include "entities/weapon.h"
#include "world/static_object.h"
#include "world/world.h"
#include "world_game_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path =
      WriteScratch("art/type.ini", Rebase({reinterpret_cast<const char*>(data), size}));
  World world;
  world.SetMessages([](std::string_view) {});
  Avatar avatar;
  avatar.Load(nullptr, &world, nullptr, nullptr, path);
  avatar.placement.position = {8, 0, 8};
  avatar.Act(1, 0, 0, 0);
  avatar.Update(0.05f, world);

  std::unique_ptr<Entity> placed[] = {std::make_unique<Enemy>(), std::make_unique<Weapon>(),
                                      std::make_unique<StaticObject>()};
  for (std::unique_ptr<Entity>& entity : placed) {
    entity->Load(nullptr, &world, nullptr, nullptr, path);
    entity->placement.position = {12, 0, 12};
    entity->UpdateBounds();
    if (world.Register(entity.get()) >= 0) entity.release();
  }
  for (int i = 0; i < 3; ++i) world.Update(0.05f);
  return 0;
}
