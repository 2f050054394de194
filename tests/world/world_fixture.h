// A world loaded without a graphics device from a map written in the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/paths.h"
#include "support/map_writer.h"
#include "support/temp_dir.h"
#include "world/world.h"

// The shipped water shader of $GAME_DIST_DIR, when it is there, in the game directory.
inline void CopyShippedWaterShader(const TempGameDir& dir) {
  std::string shader;
  const char* dist = std::getenv("GAME_DIST_DIR");
  if (dist && paths::ReadFile(std::string(dist) + "/scripts/shaders/water.nvv", shader))
    dir.Write("scripts/shaders/water.nvv", shader);
}

class WorldTest : public ::testing::Test {
 protected:
  WorldTest() {
    world.SetMessages([this](std::string_view line) { messages.emplace_back(line); });
  }

  bool Load(std::string_view map = "..\\maps\\test.ini") {
    return world.Load(nullptr, map, nullptr, nullptr, nullptr, nullptr);
  }

  TempGameDir dir;
  World world;
  std::vector<std::string> messages;
};
