// Heightmaps as the terrain loads them: the input is the map's height image
// (of the given file type) and its water image; the terrain is built and
// its ground asked for heights.
#pragma once

#include <cstdint>
#include <string>

#include "world/terrain.h"
#include "world_game_dir.h"

inline void LoadHeightmap(const uint8_t* data, size_t size, const char* extension) {
  const std::string name = std::string("maps/height") + extension;
  const std::string image = WriteScratch(name.c_str(), {reinterpret_cast<const char*>(data), size});
  const std::string map = WriteScratch(
      "maps/map.ini", "[map]\nspacing=4\nquad_depth=3\nheightmap=" + image +
                          "\nwater_heightmap=" + image + "\n");
  Terrain terrain;
  std::string error;
  if (!terrain.Load(nullptr, map, error)) return;
  for (float x : {0.0f, 7.5f, 1000.0f}) terrain.GroundHeight(x, x, true, nullptr, nullptr, nullptr);
}
