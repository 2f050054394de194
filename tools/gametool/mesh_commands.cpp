// gametool mesh and anim: look into the game's mesh files and animation lists.
#include <cstdio>

#include "command.h"
#include "entities/animated_model.h"
#include "entities/mesh_file.h"
#include "files/paths.h"

namespace {

// The pointer is into the caller's string, or to a literal, so use it only while that string
// lives.
const char* NameOrNone(const std::string& name) { return name.empty() ? "(none)" : name.c_str(); }

// Reading and decoding fail with separate messages, the second carrying ReadMeshFile's own reason.
// Nothing goes to stdout until both have succeeded.
int PrintMesh(const std::string& file) {
  std::string bytes;
  if (!paths::ReadFile(file, bytes)) {
    std::fprintf(stderr, "gametool mesh: cannot read %s\n", file.c_str());
    return 1;
  }
  MeshFileData mesh;
  std::string error;
  if (!ReadMeshFile(bytes, mesh, error)) {
    std::fprintf(stderr, "gametool mesh: %s: %s\n", file.c_str(), error.c_str());
    return 1;
  }
  size_t vertices = 0, triangles = 0;
  // Three indices make a triangle: a sub-mesh with 36 indices adds 12. Vertices are counted as
  // stored, so a position stored twice counts twice.
  for (const MeshFileSubMesh& sub : mesh.subMeshes) {
    vertices += sub.vertices.size();
    triangles += sub.indices.size() / 3;
  }
  std::printf("submeshes %zu\nmaterials %zu\nvertices %zu\ntriangles %zu\n", mesh.subMeshes.size(),
              mesh.materials.size(), vertices, triangles);
  const BoundingBox& b = mesh.box;
  std::printf("box %g %g %g %g %g %g\nradius %g\n", b.min.x, b.min.y, b.min.z, b.max.x, b.max.y,
              b.max.z, mesh.radius);
  for (size_t i = 0; i < mesh.materials.size(); ++i)
    std::printf("material %zu texture %s alpha %s\n", i, NameOrNone(mesh.materials[i].textureFile),
                NameOrNone(mesh.materials[i].alphaFile));
  return 0;
}

// main tries "mesh import" as one name first, so the import branch is reached only when no such
// command is registered. It comes before the argument count, or "mesh import" alone would be read
// as a file called "import"; such a file can still be given as "./import".
int Mesh(const std::vector<std::string>& args) {
  // "mesh import" has a command of its own when this gametool was built with it.
  if (!args.empty() && args[0] == "import") {
    std::fprintf(stderr, "gametool mesh import: this gametool was built without assimp "
                         "(install libassimp-dev, then build again)\n");
    return 1;
  }
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: gametool mesh FILE\n");
    return 1;
  }
  return PrintMesh(args[0]);
}

// Prints one line per record, in the order ReadAnimationList gives them. A list without records
// prints nothing and still returns 0, so an empty output is not a read failure.
int Anim(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: gametool anim FILE\n");
    return 1;
  }
  std::string text;
  if (!paths::ReadFile(args[0], text)) {
    std::fprintf(stderr, "gametool anim: cannot read %s\n", args[0].c_str());
    return 1;
  }
  for (const AnimationListRecord& r : ReadAnimationList(text))
    std::printf("%s %s %s %g\n", r.name.c_str(), r.meshFile.c_str(), r.nextName.c_str(), r.seconds);
  return 0;
}

Command meshCommand{"mesh", "FILE                           sub-meshes, totals, box, radius, materials", Mesh};
Command animCommand{"anim", "FILE                           name, mesh, next name, seconds per keyframe", Anim};

}  // namespace
