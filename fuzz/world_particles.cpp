// Particle-system INI files: load, emit and run a few steps over a small map.
#include <cstdint>
#include <string_view>

#include "world/world.h"
#include "world_game_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path =
      WriteScratch("art/p.ini", Rebase({reinterpret_cast<const char*>(data), size}));
  World world;
  world.SetMessages([](std::string_view) {});
  ParticleSystem system;
  if (!system.Load(nullptr, path, &world)) return 0;
  system.emitter = {10, 10, 10};
  system.Emit(50, true);
  for (int i = 0; i < 5; ++i) system.Update(0.05f);
  system.MoveEmitter(20, 5, 20);
  system.Update(0.2f);
  return 0;
}
