// A map INI file and the heightmap it names, from one input split at the
// first "\n--\n": the INI text, then the image bytes (used for the water too).
#include <cstdint>
#include <string_view>

#include "world/world.h"
#include "world_game_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find("\n--\n");
  std::string_view ini = input.substr(0, cut);
  std::string_view image = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 4);
  std::string map = WriteScratch("maps/fuzz.ini", Rebase(ini));
  WriteScratch("maps/h.bmp", image);
  World world;
  world.SetMessages([](std::string_view) {});
  if (world.Load(nullptr, map, nullptr, nullptr, nullptr, nullptr)) {
    world.GetTerrain().Stats();
    for (float x = -10; x < 200; x += 7.3f)
      world.GroundHeight(x, x * 0.7f, true, nullptr, nullptr, nullptr);
    world.Update(0.05f);
  }
  return 0;
}
