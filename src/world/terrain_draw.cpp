// The terrain's graphics: leaf buffers, layer textures, the water shader, the
// culling walk, the two layer draws, the water pass and the lightmap target.
#include <cstdio>
#include <cstring>

#include "files/ini_file.h"
#include "render/graphics_device.h"
#include "render/vs_assembler.h"
#include "world/terrain.h"

namespace {

constexpr uint32_t kTerrainFvf = kFvfXyz | kFvfNormal | kFvfTex3;
constexpr uint32_t kWaterFvf = kFvfXyz | kFvfNormal | kFvfTex2;
constexpr const char* kWaterShaderPath = "..\\scripts\\shaders\\water.nvv";
constexpr const char* kLightmapName = "terrainlightmap";
constexpr int kLightmapSize = 2048;

template <typename T>
std::unique_ptr<VertexBuffer> MakeVertices(GraphicsDevice& device, uint32_t fvf,
                                           const std::vector<T>& data, bool dynamic) {
  auto buffer = std::make_unique<VertexBuffer>();
  if (!buffer->Init(&device, fvf, sizeof(T), int(data.size()), false, dynamic,
                    PrimitiveType::TriangleList))
    return nullptr;
  void* p = buffer->Lock(dynamic);
  if (!p) return nullptr;
  std::memcpy(p, data.data(), data.size() * sizeof(T));
  buffer->Unlock();
  return buffer;
}

std::unique_ptr<IndexBuffer> MakeIndices(GraphicsDevice& device, const std::vector<uint16_t>& data) {
  if (data.empty()) return nullptr;
  auto buffer = std::make_unique<IndexBuffer>();
  if (!buffer->Init(&device, int(data.size()))) return nullptr;
  uint16_t* p = buffer->Lock();
  if (!p) return nullptr;
  std::memcpy(p, data.data(), data.size() * sizeof(uint16_t));
  buffer->Unlock();
  return buffer;
}

void SetStage(RenderBackend& b, int stage, TextureOp op, TextureArg a1, TextureArg a2) {
  b.SetTextureStageState(stage, StageState::ColorOp, uint32_t(op));
  b.SetTextureStageState(stage, StageState::ColorArg1, uint32_t(a1));
  b.SetTextureStageState(stage, StageState::ColorArg2, uint32_t(a2));
}

}  // namespace

TerrainNode::TerrainNode() = default;
TerrainNode::~TerrainNode() = default;
TerrainNode::TerrainNode(TerrainNode&&) noexcept = default;
TerrainNode& TerrainNode::operator=(TerrainNode&&) noexcept = default;

Terrain::Terrain() = default;
Terrain::~Terrain() = default;

void Terrain::CreateLeafBuffers(TerrainNode& node, const std::vector<TerrainVertex>& vertices,
                              const std::vector<uint16_t>& flat,
                              const std::vector<uint16_t>& steep,
                              const std::vector<WaterVertex>& water) {
  node.terrainVertices = MakeVertices(*device, kTerrainFvf, vertices, false);
  node.flatIndices = MakeIndices(*device, flat);
  node.steepIndices = MakeIndices(*device, steep);
  if (!water.empty()) node.waterVertices = MakeVertices(*device, kWaterFvf, water, true);
}

void Terrain::CreateWaterShader() {
  waterShader.reset();
  VsProgram program;
  std::string errors;
  if (!AssembleVertexShaderFromFile(kWaterShaderPath, program, errors)) {
    std::fprintf(stderr, "Failed to assemble the vertex shader, errors:\n%s\n", errors.c_str());
    return;
  }
  static const VertexElement kDeclaration[] = {
      {0, 0, VertexElementType::Float3},
      {0, 1, VertexElementType::Float3},
      {0, 2, VertexElementType::Float2},
      {0, 3, VertexElementType::Float2},
  };
  waterShader = device->Backend().CreateVertexShader(kDeclaration, program.glsl);
}

int Terrain::LoadTexture(const std::string& file, const std::string& alpha) const {
  if (!device || file.empty() || !IniFile::Found(file)) return -1;
  return device->Textures().FindOrLoad(file, alpha);
}

void Terrain::Draw(const TerrainPass& pass) {
  // The heads-up display's "Recursion" is the ground walk's; the water pass
  // walks the same nodes again.
  if (!pass.water) recursionCount = leavesDrawn = 0;
  // Built without a device: a quadtree with nothing to draw.
  if (!root || !device) return;
  Mat4 toWorld;
  eye = Inverse(device->Backend().GetTransform(TransformType::View), toWorld)
            ? Vec3{toWorld.m[3][0], toWorld.m[3][1], toWorld.m[3][2]}
            : Vec3{};
  DrawNode(*root, false, pass);
}

void Terrain::DrawNode(TerrainNode& node, bool parentInside, const TerrainPass& pass) {
  int side = parentInside ? kCullInside
                          : device->BoxTest({node.box[0], node.box[1], node.box[2]},
                                            {node.box[3], node.box[4], node.box[5]});
  if (!pass.water) ++recursionCount;
  if (side == kCullOutside) return;
  // Ground wholly in the fog below the eye is the fog's colour, as the sky behind it.
  if (!pass.water && !pass.lightmap &&
      device->HiddenInFog({node.box[0], node.box[1], node.box[2]}, {node.box[3], node.box[4], node.box[5]}))
    return;
  if (!node.IsLeaf()) {
    // Near to far, so that the depth test spares the far patches' pixels:
    // first the quarter under the eye, its two neighbours, the opposite one.
    // Children are numbered by bit 0 for the high x half and bit 1 for the
    // high z half.
    const float midX = node.box[0] + (node.box[3] - node.box[0]) * 0.5f;
    const float midZ = node.box[2] + (node.box[5] - node.box[2]) * 0.5f;
    const int first = (eye.x >= midX ? 1 : 0) | (eye.z >= midZ ? 2 : 0);
    for (int k : {0, 1, 2, 3}) DrawNode(*node.children[first ^ k], side == kCullInside, pass);
  } else {
    if (!pass.water) ++leavesDrawn;
    DrawLeaf(node, pass);
  }
}

void Terrain::DrawLeaf(TerrainNode& node, const TerrainPass& pass) {
  RenderBackend& b = device->Backend();
  device->SetWorldTransform(Mat4{});
  b.SetRenderState(RenderState::Lighting, 1);
  b.SetRenderState(RenderState::SrcBlend, uint32_t(blendSrc));
  b.SetRenderState(RenderState::DestBlend, uint32_t(blendDst));
  b.SetRenderState(RenderState::CullMode,
                   uint32_t(solid ? CullMode::CounterClockwise : CullMode::None));
  for (int stage = 1; stage < kMaxTextureStages; ++stage) {
    b.SetTextureStageState(stage, StageState::ColorOp, uint32_t(TextureOp::Disable));
    b.SetTextureStageState(stage, StageState::AlphaOp, uint32_t(TextureOp::Disable));
  }
  if (pass.lightmap) {
    // The lit vertex colour is all the lightmap keeps.
    b.SetTextureStageState(0, StageState::ColorOp, uint32_t(TextureOp::Disable));
    b.SetTextureStageState(0, StageState::AlphaOp, uint32_t(TextureOp::Disable));
    b.SetRenderState(RenderState::FogEnable, 0);
    b.SetRenderState(RenderState::Lighting, 1);
    b.LightEnable(0, true);
    if (pass.bakeLights) pass.bakeLights();
    Material m;
    m.diffuse = {1, 1, 1, 1};
    m.ambient = {0, 0, 0, 1};
    b.SetMaterial(m);
  } else {
    for (int i = 1; i < kMaxLights; ++i) b.LightEnable(i, false);
    b.SetRenderState(RenderState::FogEnable, 1);
    SetStage(b, 0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Diffuse);
    SetStage(b, 1, TextureOp::Modulate, TextureArg::Texture, TextureArg::Current);
    b.SetTextureStageState(0, StageState::TexCoordIndex, 0);
    b.SetTextureStageState(1, StageState::TexCoordIndex, 1);
    TextureEntry* lightmap = device->Textures().Get(lightmapTexture);
    b.SetTexture(1, lightmap ? lightmap->texture.get() : nullptr);
  }
  if (!pass.water) {
    if (node.terrainVertices) {
      DrawLayer(node, grassTexture, node.flatIndices.get(), node.flatTriangles, grassOpaque, pass);
      DrawLayer(node, cliffTexture, node.steepIndices.get(), node.steepTriangles, cliffOpaque,
                pass);
    }
  } else {
    DrawWater(node, pass);
  }
  b.SetRenderState(RenderState::AlphaBlendEnable, 1);
  b.SetRenderState(RenderState::SrcBlend, uint32_t(BlendFactor::SrcAlpha));
  b.SetRenderState(RenderState::DestBlend, uint32_t(BlendFactor::InvSrcAlpha));
  b.SetTextureStageState(0, StageState::ColorOp, uint32_t(TextureOp::Modulate));
  b.SetTextureStageState(0, StageState::AlphaOp, uint32_t(TextureOp::Modulate));
  b.SetRenderState(RenderState::FogEnable, 1);
  b.SetVertexShader(nullptr);
  b.SetTexture(1, nullptr);
  device->Textures().ApplyBlendMode(0, false);
  const Vec3& a = pass.ambient;
  b.SetRenderState(RenderState::Ambient, MakeArgb(255, uint32_t(a.x), uint32_t(a.y), uint32_t(a.z)));
}

void Terrain::DrawLayer(TerrainNode& node, int texture, IndexBuffer* indices,
                        int triangles, bool opaque, const TerrainPass& pass) {
  device->SetTextureByIndex(texture, 0);
  if (!indices) return;
  // An opaque layer under the alpha blend gives the same pixels unblended,
  // and blending costs the driver a read of every pixel.
  const bool alphaBlend = blendSrc == int(BlendFactor::SrcAlpha) &&
                          blendDst == int(BlendFactor::InvSrcAlpha);
  if (alphaBlend && !pass.lightmap)
    device->Backend().SetRenderState(RenderState::AlphaBlendEnable, opaque ? 0 : 1);
  device->DrawBuffers(*node.terrainVertices, indices, PrimitiveType::TriangleList, 0, triangles);
}

void Terrain::DrawWater(TerrainNode& node, const TerrainPass& pass) {
  if (!node.waterVertices) return;
  RenderBackend& b = device->Backend();
  if (waterShader) {
    b.SetVertexShader(waterShader.get());
    Mat4 wvp = b.GetTransform(TransformType::World) * b.GetTransform(TransformType::View) *
               b.GetTransform(TransformType::Projection);
    b.SetVertexShaderConstant(0, &wvp.m[0][0], 4);
    Mat4 inverseWorld;
    Inverse(b.GetTransform(TransformType::World), inverseWorld);
    b.SetVertexShaderConstant(5, &inverseWorld.m[0][0], 4);
    float flow[4] = {node.flowOffset.x, node.flowOffset.z, 0, 0};
    b.SetVertexShaderConstant(9, flow, 1);
  } else {
    // Without the shader the water still shows, only without its flow.
    b.SetFvf(kWaterFvf);
  }
  SetStage(b, 0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Diffuse);
  SetStage(b, 1, TextureOp::Disable, TextureArg::Texture, TextureArg::Current);
  device->SetTextureByIndex(waterTexture, 0);
  b.SetRenderState(RenderState::ZWriteEnable, 0);
  b.SetRenderState(RenderState::FogEnable, 0);
  b.SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
  b.SetRenderState(RenderState::AlphaBlendEnable, 1);
  b.SetRenderState(RenderState::SrcBlend, uint32_t(BlendFactor::SrcAlpha));
  b.SetRenderState(RenderState::DestBlend, uint32_t(BlendFactor::InvSrcAlpha));
  b.SetStreamSource(0, node.waterVertices->Buffer(), sizeof(WaterVertex));
  int triangles = node.waterVertices->VertexCount() / 3;
  b.DrawPrimitive(PrimitiveType::TriangleList, 0, triangles);
  device->AddPolygons(triangles);
  b.SetStreamSource(0, nullptr, 0);
  b.SetRenderState(RenderState::FogEnable, 1);
  b.SetRenderState(RenderState::ZWriteEnable, 1);
  const Vec3& a = pass.ambient;
  b.SetRenderState(RenderState::Ambient, MakeArgb(255, uint32_t(a.x), uint32_t(a.y), uint32_t(a.z)));
}

GpuTexture* Terrain::StartLightmap(GraphicsDevice& target) {
  lightmapRendered = true;
  lightmapTexture =
      target.Textures().FindOrCreateBlank(kLightmapName, "", kLightmapSize, kLightmapSize, true);
  TextureEntry* entry = target.Textures().Get(lightmapTexture);
  return entry ? entry->texture.get() : nullptr;
}
