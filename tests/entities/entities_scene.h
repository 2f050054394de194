// A game directory with the shipped keyframe shader, a graphics device and a
// mesh manager, for the entity tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "entities/mesh_manager.h"
#include "render/graphics_device.h"
#include "support/temp_dir.h"
#include "support/test_device.h"

namespace entities_test {

// The game's directory is $GAME_DIST_DIR (build/dist, beside the tests'
// build/tests). The fixtures move the working directory, so the path is taken
// at start.
inline std::filesystem::path DistDir() {
  const char* dist = std::getenv("GAME_DIST_DIR");
  return std::filesystem::absolute(dist ? dist : "../dist");
}
inline const std::filesystem::path kShippedShader = DistDir() / "scripts/shaders/keyframelinear.nvv";

inline std::string ShippedShaderText() {
  std::ifstream in(kShippedShader, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Scene {
  explicit Scene(RendererKind kind = RendererKind::Null, int width = 64, int height = 64) {
    dir.Write("scripts/shaders/keyframelinear.nvv", ShippedShaderText());
    created = CreateTestDevice(device, width, height, kind) == 0;
  }

  TempGameDir dir;
  GraphicsDevice device;
  MeshManager meshes{device};
  bool created = false;
};

}  // namespace entities_test
