// Mesh files ("S3D1") as the game reads them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "entities/mesh_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MeshFileData mesh;
  std::string error;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (ReadMeshFile(bytes, mesh, error)) {
    // What the game then reads: every index must name a vertex.
    for (const MeshFileSubMesh& sub : mesh.subMeshes)
      for (uint16_t index : sub.indices)
        if (index >= sub.vertices.size()) __builtin_trap();
  }
  return 0;
}
