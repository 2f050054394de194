// Weather INI files: load one as a map's weather, blend towards it as a
// second one, and step the world while the weather changes.
#include <cstdint>
#include <string_view>

#include "world/world.h"
#include "world_game_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path =
      WriteScratch("art/weather.ini", Rebase({reinterpret_cast<const char*>(data), size}));
  World world;
  world.SetMessages([](std::string_view) {});
  Weather weather;
  weather.Load(nullptr, path, &world);
  weather.BeginTransition(nullptr, path);
  for (int i = 0; i < 4; ++i) weather.Update(0.5f);
  return 0;
}
