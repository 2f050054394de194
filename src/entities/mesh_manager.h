// Every mesh of the run, loaded once and shared by slot number, and the
// keyframe vertex shader that animated models draw with.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "entities/mesh.h"
#include "render/render_backend.h"

class GraphicsDevice;

// The keyframe vertex shader's file.
inline constexpr std::string_view kKeyframeShaderPath = "..\\scripts\\shaders\\keyframelinear.nvv";

class MeshManager {
 public:
  static constexpr int kSlotCount = 256;

  explicit MeshManager(GraphicsDevice& device) : device(device) {}
  ~MeshManager();
  MeshManager(const MeshManager&) = delete;
  MeshManager& operator=(const MeshManager&) = delete;

  // Assembles and creates the keyframe vertex shader; false (with the
  // assembler's errors on stderr) when it fails.
  bool Init();
  // The slot of the mesh loaded from path (letter case ignored), or -1.
  int Find(std::string_view path) const;
  // Find, or load the mesh into the first empty slot; -1 when the file does not
  // load or every slot is taken.
  int Acquire(std::string_view path, bool keyframe);
  // Null for an empty slot or an index outside 0..255.
  Mesh* Get(int index) const;
  // Releases the vertex shader and every mesh.
  void Clear();

  // Null when none was made.
  GpuVertexShader* VertexShader() const { return vertexShader.get(); }
  GraphicsDevice& Device() const { return device; }

 private:
  GraphicsDevice& device;
  std::array<std::unique_ptr<Mesh>, kSlotCount> meshes;
  std::unique_ptr<GpuVertexShader> vertexShader;
};
