#include "entities/mesh_manager.h"

#include "platform/paths.h"

MeshManager::~MeshManager() { Clear(); }

int MeshManager::Find(std::string_view path) const {
  for (int i = 0; i < kSlotCount; ++i)
    if (meshes[i] && paths::EqualsIgnoreCase(meshes[i]->Path(), path)) return i;
  return -1;
}

int MeshManager::Acquire(std::string_view path, bool keyframe) {
  int found = Find(path);
  if (found >= 0) return found;
  for (int i = 0; i < kSlotCount; ++i) {
    if (meshes[i]) continue;
    auto mesh = std::make_unique<Mesh>();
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
