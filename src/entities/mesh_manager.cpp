/*
 * Keeps meshes in a fixed table of slots, so that a file asked for twice is loaded once and
 * shared, and owns the keyframe vertex shader. Slot numbers stay valid until Clear, which the
 * destructor also runs; the graphics device must therefore outlive the manager.
 */
#include "entities/mesh_manager.h"

#include <cstdio>

#include "render/graphics_device.h"
#include "files/paths.h"
#include "render/vs_assembler.h"

MeshManager::~MeshManager() { Clear(); }

bool MeshManager::Init() {
  // Dropped first, so that VertexShader() gives null after a failed Init.
  vertexShader.reset();
  VsProgram program;
  std::string errors;
  if (!AssembleVertexShaderFromFile(kKeyframeShaderPath, program, errors)) {
    std::fprintf(stderr, "Failed to assemble the vertex shader, errors:\n%s\n", errors.c_str());
    return false;
  }
  // Stream 0 is the keyframe the model comes from, stream 1 the one it goes to.
  static constexpr VertexElement kDeclaration[] = {
      {0, 0, VertexElementType::Float3}, {0, 1, VertexElementType::Float3},
      {0, 2, VertexElementType::Float2}, {1, 3, VertexElementType::Float3},
      {1, 4, VertexElementType::Float3}, {1, 5, VertexElementType::Float2}};
  vertexShader = device.Backend().CreateVertexShader(kDeclaration, program.glsl);
  return vertexShader != nullptr;
}

void MeshManager::Clear() {
  // The backend must not keep pointing at a shader that is about to be destroyed.
  if (device.Backend().GetVertexShader() == vertexShader.get()) device.Backend().SetVertexShader(nullptr);
  vertexShader.reset();
  for (auto& mesh : meshes) mesh.reset();
}

int MeshManager::Find(std::string_view path) const {
  for (int i = 0; i < kSlotCount; ++i)
    if (meshes[i] && paths::EqualsIgnoreCase(meshes[i]->Path(), path)) return i;
  return -1;
}

int MeshManager::Acquire(std::string_view path, bool keyframe) {
  int found = Find(path);
  // A mesh already loaded keeps the buffer kind of its first load; keyframe is ignored here.
  if (found >= 0) return found;
  for (int i = 0; i < kSlotCount; ++i) {
    if (meshes[i]) continue;
    auto mesh = std::make_unique<Mesh>();
    // The slot is filled only after a successful load, so a failure leaves it empty.
    if (!mesh->Load(path, device, keyframe)) return -1;
    meshes[i] = std::move(mesh);
    return i;
  }
  return -1;
}

Mesh* MeshManager::Get(int index) const {
  if (index < 0 || index >= kSlotCount) return nullptr;
  return meshes[index].get();
}
