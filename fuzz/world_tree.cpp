// Tree and decoration INI files: grow the tree, load the object (its stream
// and light) into a world and run it for a few steps.
#include <cstdint>
#include <string_view>

#include "world/procedural_tree.h"
#include "world/static_object.h"
#include "world/world.h"
#include "world_game_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path =
      WriteScratch("art/tree.ini", Rebase({reinterpret_cast<const char*>(data), size}));
  World world;
  world.SetMessages([](std::string_view) {});
  ProceduralTree tree;
  tree.Load(nullptr, &world, nullptr, nullptr, path);
  tree.placement.position = {5, 0, 5};
  tree.UpdateBounds();
  HitRecord hit;
  tree.HitTest({0, 1, 5}, {10, 1, 5}, hit);

  auto* object = new StaticObject;
  object->Load(nullptr, &world, nullptr, nullptr, path);
  if (world.Register(object) < 0) delete object;
  object->placement.position = {20, 0, 20};
  object->Act(0, 0, 0, 0);
  for (int i = 0; i < 3; ++i) world.Update(0.05f);
  return 0;
}
