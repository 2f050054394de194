// gametool mesh import: brings models from artists' tools into the game.
// Built when assimp is there (a player's build goes without it).
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <cstdio>
#include <map>

#include "command.h"
#include "entities/mesh_file.h"
#include "files/paths.h"

namespace {

// 16-bit indices reach this many vertices per sub-mesh.
constexpr unsigned kMaxSubMeshVertices = 65536;

// The file name alone: the game finds a mesh's textures beside the mesh.
std::string BaseName(const std::string& path) {
  size_t sep = path.find_last_of("\\/");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

MeshMaterial ConvertMaterial(const aiMaterial& in, const std::string& textureOverride) {
  MeshMaterial m;
  aiColor4D c;
  if (in.Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS) m.diffuse = {c.r, c.g, c.b, c.a};
  if (in.Get(AI_MATKEY_COLOR_AMBIENT, c) == AI_SUCCESS) m.ambient = {c.r, c.g, c.b, c.a};
  if (in.Get(AI_MATKEY_COLOR_SPECULAR, c) == AI_SUCCESS) m.specular = {c.r, c.g, c.b, c.a};
  float shininess;
  if (in.Get(AI_MATKEY_SHININESS, shininess) == AI_SUCCESS) m.power = shininess;
  aiString path;
  if (!textureOverride.empty()) {
    m.textureFile = textureOverride;
  } else if (in.GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS) {
    // Embedded textures ("*0") have no file for the game to load.
    if (path.C_Str()[0] != '*') m.textureFile = BaseName(path.C_Str());
  }
  if (in.GetTexture(aiTextureType_OPACITY, 0, &path) == AI_SUCCESS && path.C_Str()[0] != '*')
    m.alphaFile = BaseName(path.C_Str());
  return m;
}

// Appends one assimp mesh to a sub-mesh: one normal per vertex, so that
// triangles name the same index for both.
void Append(const aiMesh& in, MeshFileSource::SubMesh& out) {
  int32_t base = static_cast<int32_t>(out.vertices.size());
  for (unsigned i = 0; i < in.mNumVertices; ++i) {
    const aiVector3D& p = in.mVertices[i];
    MeshFileSource::Vertex v{{p.x, p.y, p.z}, 0, 0};
    if (in.HasTextureCoords(0)) {
      v.u = in.mTextureCoords[0][i].x;
      v.v = in.mTextureCoords[0][i].y;
    }
    out.vertices.push_back(v);
    Vec3 n;
    if (in.HasNormals()) n = {in.mNormals[i].x, in.mNormals[i].y, in.mNormals[i].z};
    out.normals.push_back(n);
  }
  for (unsigned f = 0; f < in.mNumFaces; ++f) {
    const aiFace& face = in.mFaces[f];
    if (face.mNumIndices != 3) continue;  // points and lines have no surface
    MeshFileSource::Triangle t;
    for (int k = 0; k < 3; ++k) t.vertex[k] = t.normal[k] = base + static_cast<int32_t>(face.mIndices[k]);
    out.triangles.push_back(t);
  }
}

int ImportMesh(const std::vector<std::string>& args) {
  std::string texture;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--texture" && i + 1 < args.size()) {
      texture = args[++i];
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) {
    std::fprintf(stderr, "usage: gametool mesh import IN OUT.s3d [--texture NAME]\n");
    return 1;
  }
  Assimp::Importer importer;
  importer.SetPropertyInteger(AI_CONFIG_PP_SLM_VERTEX_LIMIT, kMaxSubMeshVertices);
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  // The game is left-handed with texture v = 0 at the image's top and
  // clockwise front faces: assimp's left-handed conversion gives exactly that.
  const aiScene* scene = importer.ReadFile(
      files[0], aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals |
                    aiProcess_PreTransformVertices | aiProcess_SortByPType | aiProcess_SplitLargeMeshes |
                    aiProcess_ConvertToLeftHanded);
  if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
    std::fprintf(stderr, "gametool mesh import: %s: %s\n", files[0].c_str(), importer.GetErrorString());
    return 1;
  }

  MeshFileSource source;
  for (unsigned i = 0; i < scene->mNumMaterials; ++i)
    source.materials.push_back(ConvertMaterial(*scene->mMaterials[i], texture));
  // One sub-mesh per material, split where 16-bit indices run out.
  std::map<unsigned, size_t> open;  // material -> sub-mesh being filled
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
    const aiMesh& mesh = *scene->mMeshes[i];
    if (!(mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
    auto it = open.find(mesh.mMaterialIndex);
    if (it == open.end() ||
        source.subMeshes[it->second].vertices.size() + mesh.mNumVertices > kMaxSubMeshVertices) {
      MeshFileSource::SubMesh sub;
      sub.material = mesh.mMaterialIndex < scene->mNumMaterials ? int32_t(mesh.mMaterialIndex) : -1;
      source.subMeshes.push_back(std::move(sub));
      it = open.insert_or_assign(mesh.mMaterialIndex, source.subMeshes.size() - 1).first;
    }
    Append(mesh, source.subMeshes[it->second]);
  }
  if (source.subMeshes.empty()) {
    std::fprintf(stderr, "gametool mesh import: %s has no triangles\n", files[0].c_str());
    return 1;
  }
  if (source.subMeshes.size() > kMaxSubMeshes) {
    std::fprintf(stderr, "gametool mesh import: %s needs %zu sub-meshes, the game takes at most %d\n",
                 files[0].c_str(), source.subMeshes.size(), kMaxSubMeshes);
    return 1;
  }
  if (!paths::WriteFileAtomic(files[1], EncodeMeshFile(source))) {
    std::fprintf(stderr, "gametool mesh import: cannot write %s\n", files[1].c_str());
    return 1;
  }
  size_t triangles = 0;
  for (const auto& sub : source.subMeshes) triangles += sub.triangles.size();
  std::printf("wrote %s: %zu sub-meshes, %zu materials, %zu triangles\n", files[1].c_str(),
              source.subMeshes.size(), source.materials.size(), triangles);
  return 0;
}

Command importCommand{"mesh import", "IN OUT.s3d [--texture NAME]  a model (OBJ, glTF, FBX...) as S3D1",
                      ImportMesh};

}  // namespace
