// A world loaded without a graphics device from a map written in the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/map_writer.h"
#include "support/temp_dir.h"
#include "world/world.h"

class WorldTest : public ::testing::Test {
 protected:
  WorldTest() {
    world.messages = [this](std::string_view line) { messages.emplace_back(line); };
  }

  bool Load(std::string_view map = "..\\maps\\test.ini") {
    return world.Load(nullptr, map, nullptr, nullptr, nullptr, nullptr);
  }

  TempGameDir dir;
  World world;
  std::vector<std::string> messages;
};
