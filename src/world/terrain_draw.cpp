// The terrain's graphics: leaf buffers, layer textures, the water shader, the
// culling walk, the two layer draws, the water pass and the lightmap target.
#include <cstdio>
#include <cstring>

#include "files/image.h"
#include "files/ini_file.h"
#include "render/graphics_device.h"
#include "render/texture_loader.h"
#include "render/vs_assembler.h"
#include "world/terrain.h"

namespace {

// Each format has to describe its struct exactly, because MakeVertices copies the structs in as
// raw bytes: 12 + 12 + 3 x 8 = 48 for TerrainVertex, 12 + 12 + 2 x 8 = 40 for WaterVertex.
constexpr uint32_t kTerrainFvf = kFvfXyz | kFvfNormal | kFvfTex3;
constexpr uint32_t kWaterFvf = kFvfXyz | kFvfNormal | kFvfTex2;
constexpr const char* kWaterShaderPath = "..\\scripts\\shaders\\water.nvv";
constexpr const char* kLightmapName = "terrainlightmap";
constexpr const char* kBlendName = "terrainblend";
constexpr int kLightmapSize = 2048;

// T must match fvf and be plain data. Null when the buffer cannot be made or locked; the draw code
// takes a null buffer as nothing to draw, so a failure shows as missing ground or water, not as an
// error.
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

// An empty list and a failed buffer both give null, which DrawLayer and DrawBlend skip.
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

// Sets the colour half of a stage only; its alpha operation stays as the last user left it, so a
// caller that depends on alpha calls SetAlpha as well.
void SetStage(RenderBackend& b, int stage, TextureOp op, TextureArg a1, TextureArg a2) {
  b.SetTextureStageState(stage, StageState::ColorOp, uint32_t(op));
  b.SetTextureStageState(stage, StageState::ColorArg1, uint32_t(a1));
  b.SetTextureStageState(stage, StageState::ColorArg2, uint32_t(a2));
}

// The second alpha argument is not set, so this suits operations that do not read it, such as
// SelectArg1 and Disable.
void SetAlpha(RenderBackend& b, int stage, TextureOp op, TextureArg a1) {
  b.SetTextureStageState(stage, StageState::AlphaOp, uint32_t(op));
  b.SetTextureStageState(stage, StageState::AlphaArg1, uint32_t(a1));
}

// The ground is filtered whoever drew before it: a cut scene's captions and
// the menu leave other filters behind.
void SetLinear(RenderBackend& b, int stage) {
  for (StageState s : {StageState::MinFilter, StageState::MagFilter, StageState::MipFilter})
    b.SetTextureStageState(stage, s, uint32_t(TextureFilter::Linear));
}

void SetAddress(RenderBackend& b, int stage, TextureAddress address) {
  b.SetTextureStageState(stage, StageState::AddressU, uint32_t(address));
  b.SetTextureStageState(stage, StageState::AddressV, uint32_t(address));
}

}  // namespace

// Defaulted here, not in the header: the header only declares the buffer classes, and unique_ptr
// needs the whole class to delete one.
TerrainNode::TerrainNode() = default;
TerrainNode::~TerrainNode() = default;
// A move hands over the buffers but merely copies the child pointers. Nodes do not own their
// children, so neither side deletes them.
TerrainNode::TerrainNode(TerrainNode&&) noexcept = default;
TerrainNode& TerrainNode::operator=(TerrainNode&&) noexcept = default;

// Out of line for the same reason as TerrainNode's: the members include a unique_ptr to
// GpuVertexShader.
Terrain::Terrain() = default;
Terrain::~Terrain() = default;

// Needs a device. The node's triangle counts are not set here, yet the draws pass them on with
// these index buffers, so whoever fills the lists must keep the two in step. Only the water's
// buffer is dynamic.
void Terrain::CreateLeafBuffers(TerrainNode& node, const std::vector<TerrainVertex>& vertices,
                              const std::vector<uint16_t>& flat,
                              const std::vector<uint16_t>& steep,
                              const std::vector<uint16_t>& blend,
                              const std::vector<WaterVertex>& water) {
  node.terrainVertices = MakeVertices(*device, kTerrainFvf, vertices, false);
  node.flatIndices = MakeIndices(*device, flat);
  node.steepIndices = MakeIndices(*device, steep);
  node.blendIndices = MakeIndices(*device, blend);
  if (!water.empty()) node.waterVertices = MakeVertices(*device, kWaterFvf, water, true);
}

void Terrain::CreateWaterShader() {
  // Dropped first, so that a failed assembly leaves no shader and DrawWater falls back to the
  // fixed pipeline.
  waterShader.reset();
  VsProgram program;
  std::string errors;
  if (!AssembleVertexShaderFromFile(kWaterShaderPath, program, errors)) {
    std::fprintf(stderr, "Failed to assemble the vertex shader, errors:\n%s\n", errors.c_str());
    return;
  }
  // Follows WaterVertex member by member: 3, 3, 2 and 2 floats. A change to the struct has to be
  // made here and in kWaterFvf.
  static const VertexElement kDeclaration[] = {
      {0, 0, VertexElementType::Float3},
      {0, 1, VertexElementType::Float3},
      {0, 2, VertexElementType::Float2},
      {0, 3, VertexElementType::Float2},
  };
  waterShader = device->Backend().CreateVertexShader(kDeclaration, program.glsl);
}

// Needs a device and an up-to-date cliffCover. DrawBlend also calls this in mid-frame when the
// cached texture is not the one last filled.
void Terrain::CreateBlendTexture() {
  TextureCache& cache = device->Textures();
  blendTexture = cache.FindOrCreateBlank(kBlendName, "", mapWidth, mapHeight);
  TextureEntry* entry = cache.Get(blendTexture);
  if (!entry) return;
  // The name stays from map to map; its size follows the height field.
  if ((!entry->texture || entry->width != mapWidth || entry->height != mapHeight) &&
      !entry->CreateBlank(*device, kBlendName, mapWidth, mapHeight, TextureFormat::Argb8888, false))
    return;
  // One texel per sample, the image's top row the northern edge; the cover
  // is the alpha.
  Image image;
  image.width = mapWidth;
  image.height = mapHeight;
  image.pixels.assign(size_t(mapWidth) * mapHeight * 4, 0xFF);
  // On a map of 128 x 128, row 0 lands in image row 127, so the cover of sample (0, 0) is byte
  // (127 x 128 + 0) x 4 + 3 = 65027. The other three bytes stay 0xFF.
  for (int row = 0; row < mapHeight; ++row)
    for (int col = 0; col < mapWidth; ++col)
      image.pixels[(size_t(mapHeight - 1 - row) * mapWidth + col) * 4 + 3] = CliffCover(col, row);
  // After a failed fill the null differs from the texture, so the next DrawBlend tries again.
  blendWritten = FillTextureLevels(*entry->texture, image) ? entry->texture.get() : nullptr;
}

// A name without a file is turned away before the cache is asked, so it takes up no slot.
int Terrain::LoadTexture(const std::string& file, const std::string& alpha) const {
  if (!device || file.empty() || !IniFile::Found(file)) return -1;
  return device->Textures().FindOrLoad(file, alpha);
}

// The view transform must be set before the call. A lightmap pass counts as a ground walk: it
// resets the two counters and counts into them.
void Terrain::Draw(const TerrainPass& pass) {
  // The heads-up display's "Recursion" is the ground walk's; the water pass
  // walks the same nodes again.
  if (!pass.water) recursionCount = leavesDrawn = 0;
  // Built without a device: a quadtree with nothing to draw.
  if (!root || !device) return;
  // The inverse of the view matrix holds the camera's position in its last row. If there is no
  // inverse the origin stands in, which only changes the order in which DrawNode visits children.
  Mat4 toWorld;
  eye = Inverse(device->Backend().GetTransform(TransformType::View), toWorld)
            ? Vec3{toWorld.m[3][0], toWorld.m[3][1], toWorld.m[3][2]}
            : Vec3{};
  DrawNode(*root, false, pass);
}

// Culls a node, then visits its children or draws its leaf. Once a box is wholly in view the nodes
// below it skip the box test, which holds only while each child's box lies within its parent's.
// The fog test is still made for each of them.
void Terrain::DrawNode(TerrainNode& node, bool parentInside, const TerrainPass& pass) {
  int side = parentInside ? kCullInside
                          : device->BoxTest({node.box[0], node.box[1], node.box[2]},
                                            {node.box[3], node.box[4], node.box[5]});
  // Counted before the culling, so nodes that turn out to be outside are included.
  if (!pass.water) ++recursionCount;
  if (side == kCullOutside) return;
  // Ground wholly in the fog below the eye is the fog's colour, as the sky behind it.
  if (!pass.water && !pass.lightmap &&
      device->HiddenInFog({node.box[0], node.box[1], node.box[2]},
                          {node.box[3], node.box[4], node.box[5]}))
    return;
  if (!node.IsLeaf()) {
    // Near to far, so that the depth test spares the far patches' pixels:
    // first the quarter under the eye, its two neighbours, the opposite one.
    // Children are numbered by bit 0 for the high x half and bit 1 for the
    // high z half.
    const float midX = node.box[0] + (node.box[3] - node.box[0]) * 0.5f;
    const float midZ = node.box[2] + (node.box[5] - node.box[2]) * 0.5f;
    const int first = (eye.x >= midX ? 1 : 0) | (eye.z >= midZ ? 2 : 0);
    // Flipping bit 0 crosses to the other x half, bit 1 to the other z half, both to the opposite
    // quarter. With the box from 0 to 100 both ways and the eye at (70, 20), first is 1 and the
    // order is 1, 0, 3, 2.
    for (int k : {0, 1, 2, 3}) DrawNode(*node.children[first ^ k], side == kCullInside, pass);
  } else {
    if (!pass.water) ++leavesDrawn;
    DrawLeaf(node, pass);
  }
}

// Sets up the state for one leaf, draws the ground or the water, then puts back a common state.
// The set-up is repeated for each leaf because the end of the one before has changed it.
void Terrain::DrawLeaf(TerrainNode& node, const TerrainPass& pass) {
  RenderBackend& b = device->Backend();
  // The vertices are already in world coordinates.
  device->SetWorldTransform(Mat4{});
  b.SetRenderState(RenderState::Lighting, 1);
  b.SetRenderState(RenderState::SrcBlend, uint32_t(blendSrc));
  b.SetRenderState(RenderState::DestBlend, uint32_t(blendDst));
  b.SetRenderState(RenderState::CullMode,
                   uint32_t(solid ? CullMode::CounterClockwise : CullMode::None));
  // Stage 0 is left out because both branches below set it; the normal pass then switches stage 1
  // on again for the lightmap.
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
    // The function may be empty, and calling an empty one would throw.
    if (pass.bakeLights) pass.bakeLights();
    Material m;
    m.diffuse = {1, 1, 1, 1};
    // Black ambient keeps the weather's ambient light out of the bake, and white diffuse takes the
    // lights' colours unscaled.
    m.ambient = {0, 0, 0, 1};
    b.SetMaterial(m);
  } else {
    // Light 0 is left as it is. The others go off because the point lights' share comes from the
    // lightmap and would otherwise be added to the vertex colour.
    for (int i = 1; i < kMaxLights; ++i) b.LightEnable(i, false);
    b.SetRenderState(RenderState::FogEnable, 1);
    // The vertex colour is not used: the layer's texel is multiplied by the lightmap's, so 0.8
    // under a lightmap value of 0.5 gives 0.4.
    SetStage(b, 0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Diffuse);
    SetStage(b, 1, TextureOp::Modulate, TextureArg::Texture, TextureArg::Current);
    b.SetTextureStageState(0, StageState::TexCoordIndex, 0);
    b.SetTextureStageState(1, StageState::TexCoordIndex, 1);
    SetLinear(b, 0);
    SetLinear(b, 1);
    SetAddress(b, 0, TextureAddress::Wrap);  // the layers repeat
    TextureEntry* lightmap = device->Textures().Get(lightmapTexture);
    b.SetTexture(1, lightmap ? lightmap->texture.get() : nullptr);
  }
  if (!pass.water) {
    // DrawLayer and DrawBlend use this buffer without checking it.
    if (node.terrainVertices) {
      DrawLayer(node, grassTexture, node.flatIndices.get(), node.flatTriangles, grassOpaque, pass);
      DrawLayer(node, cliffTexture, node.steepIndices.get(), node.steepTriangles, cliffOpaque,
                pass);
      DrawBlend(node, pass);
    }
  } else {
    DrawWater(node, pass);
  }
  // Undoes what the passes change for whatever is drawn next: the bake's fog and stage 0, the
  // water's shader and the lightmap on stage 1. Lighting, culling, the material and the lights are
  // not put back.
  b.SetRenderState(RenderState::AlphaBlendEnable, 1);
  b.SetRenderState(RenderState::SrcBlend, uint32_t(BlendFactor::SrcAlpha));
  b.SetRenderState(RenderState::DestBlend, uint32_t(BlendFactor::InvSrcAlpha));
  b.SetTextureStageState(0, StageState::ColorOp, uint32_t(TextureOp::Modulate));
  b.SetTextureStageState(0, StageState::AlphaOp, uint32_t(TextureOp::Modulate));
  b.SetRenderState(RenderState::FogEnable, 1);
  b.SetVertexShader(nullptr);
  b.SetTexture(1, nullptr);
  device->Textures().ApplyBlendMode(0, false);
  // The components are on a scale of 0 to 255 and lose their fractions: 127.9 becomes 127.
  const Vec3& a = pass.ambient;
  b.SetRenderState(RenderState::Ambient, MakeArgb(255, uint32_t(a.x), uint32_t(a.y), uint32_t(a.z)));
}

// The node's vertex buffer must exist, and triangles must be the count that indices holds.
void Terrain::DrawLayer(TerrainNode& node, int texture, IndexBuffer* indices,
                        int triangles, bool opaque, const TerrainPass& pass) {
  device->SetTextureByIndex(texture, 0);
  if (!indices) return;
  // An opaque layer under the alpha blend gives the same pixels unblended,
  // and blending costs the driver a read of every pixel.
  const bool alphaBlend = blendSrc == int(BlendFactor::SrcAlpha) &&
                          blendDst == int(BlendFactor::InvSrcAlpha);
  // With other blend factors, and in the bake, blending stays as it was.
  if (alphaBlend && !pass.lightmap)
    device->Backend().SetRenderState(RenderState::AlphaBlendEnable, opaque ? 0 : 1);
  device->DrawBuffers(*node.terrainVertices, indices, PrimitiveType::TriangleList, 0, triangles);
}

void Terrain::DrawBlend(TerrainNode& node, const TerrainPass& pass) {
  if (!node.blendIndices) return;
  // These cells still have to be baked, or the lightmap would have holes. No texture is needed,
  // since stage 0 is off in that pass.
  if (pass.lightmap) {
    DrawLayer(node, -1, node.blendIndices.get(), node.blendTriangles, true, pass);
    return;
  }
  TextureEntry* blendMap = device->Textures().Get(blendTexture);
  if (!blendMap || !blendMap->texture) {
    // No room for the blend map: grass, rather than a hole.
    DrawLayer(node, grassTexture, node.blendIndices.get(), node.blendTriangles, grassOpaque, pass);
    return;
  }
  if (blendMap->texture.get() != blendWritten) CreateBlendTexture();
  // One pass: the cover from the blend map, grass and cliff mixed by it,
  // then the lightmap.
  RenderBackend& b = device->Backend();
  // The order matters: a stage sees only the result of the one before, so the cover has to come
  // first and be carried through the grass stage to the cliff stage.
  constexpr int kCover = 0, kGrass = 1, kCliff = 2, kLight = 3;
  device->SetTextureByIndex(blendTexture, kCover);
  SetStage(b, kCover, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Diffuse);
  SetAlpha(b, kCover, TextureOp::SelectArg1, TextureArg::Texture);
  // The third pair points at texel centres, so at a vertex the filter returns that sample's own
  // cover.
  b.SetTextureStageState(kCover, StageState::TexCoordIndex, 2);
  // Wrapping would let the filter mix in cover from the opposite edge of the map.
  SetAddress(b, kCover, TextureAddress::Clamp);
  device->SetTextureByIndex(grassTexture, kGrass);
  SetStage(b, kGrass, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Current);
  // Passes the cover on; the grass texture's own alpha would replace it here.
  SetAlpha(b, kGrass, TextureOp::SelectArg1, TextureArg::Current);
  b.SetTextureStageState(kGrass, StageState::TexCoordIndex, 0);
  device->SetTextureByIndex(cliffTexture, kCliff);
  // Cliff x cover + grass x (1 - cover): a cover of 64 is 64 / 255, about a quarter cliff and
  // three quarters grass.
  SetStage(b, kCliff, TextureOp::BlendCurrentAlpha, TextureArg::Texture, TextureArg::Current);
  // The layers are opaque: so is the blend, whatever alpha test is on.
  SetAlpha(b, kCliff, TextureOp::SelectArg1, TextureArg::Texture);
  b.SetTextureStageState(kCliff, StageState::TexCoordIndex, 0);
  // The lightmap moves from stage 1 to stage 3 for this draw, because the grass takes its place.
  TextureEntry* lightmap = device->Textures().Get(lightmapTexture);
  b.SetTexture(kLight, lightmap ? lightmap->texture.get() : nullptr);
  SetStage(b, kLight, TextureOp::Modulate, TextureArg::Texture, TextureArg::Current);
  SetAlpha(b, kLight, TextureOp::SelectArg1, TextureArg::Current);
  b.SetTextureStageState(kLight, StageState::TexCoordIndex, 1);
  // DrawLeaf has set the filters of stages 0 and 1 only.
  for (int stage : {kCliff, kLight}) SetLinear(b, stage);
  if (blendSrc == int(BlendFactor::SrcAlpha) && blendDst == int(BlendFactor::InvSrcAlpha))
    b.SetRenderState(RenderState::AlphaBlendEnable, 0);
  device->DrawBuffers(*node.terrainVertices, node.blendIndices.get(), PrimitiveType::TriangleList,
                      0, node.blendTriangles);

  // Back to the two stages of the layers and the lightmap.
  for (int stage : {kCliff, kLight}) {
    b.SetTextureStageState(stage, StageState::ColorOp, uint32_t(TextureOp::Disable));
    b.SetTextureStageState(stage, StageState::AlphaOp, uint32_t(TextureOp::Disable));
    b.SetTextureStageState(stage, StageState::TexCoordIndex, uint32_t(stage));
    b.SetTexture(stage, nullptr);
  }
  // The layers repeat across the ground, so a clamp left on stage 0 would smear their edge texels.
  SetAddress(b, kCover, TextureAddress::Wrap);
  SetStage(b, 0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Diffuse);
  SetAlpha(b, 0, TextureOp::SelectArg1, TextureArg::Texture);
  SetStage(b, 1, TextureOp::Modulate, TextureArg::Texture, TextureArg::Current);
  SetAlpha(b, 1, TextureOp::Disable, TextureArg::Texture);
  b.SetTextureStageState(0, StageState::TexCoordIndex, 0);
  b.SetTextureStageState(1, StageState::TexCoordIndex, 1);
  // Stage 1 still holds the grass texture at this point.
  b.SetTexture(1, lightmap ? lightmap->texture.get() : nullptr);
}

// Runs inside DrawLeaf, which has set the world transform and removes the shader afterwards. The
// ground should be drawn before, since the surface is blended over what is already there.
void Terrain::DrawWater(TerrainNode& node, const TerrainPass& pass) {
  if (!node.waterVertices) return;
  RenderBackend& b = device->Backend();
  if (waterShader) {
    b.SetVertexShader(waterShader.get());
    // Row vectors: world first, projection last.
    Mat4 wvp = b.GetTransform(TransformType::World) * b.GetTransform(TransformType::View) *
               b.GetTransform(TransformType::Projection);
    // The register numbers are a contract with the shader's source: 0 to 3 hold this matrix, 5 to
    // 8 the inverse world matrix, and 9 the flow, with x and z in its first two components.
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
  // Water takes no lightmap, so the stage that DrawLeaf set up for it goes off.
  SetStage(b, 1, TextureOp::Disable, TextureArg::Texture, TextureArg::Current);
  device->SetTextureByIndex(waterTexture, 0);
  // The surface is still tested against the depth buffer but leaves no depth, so things drawn
  // later below it are not hidden.
  b.SetRenderState(RenderState::ZWriteEnable, 0);
  b.SetRenderState(RenderState::FogEnable, 0);
  // The surface has to show from below as well.
  b.SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
  b.SetRenderState(RenderState::AlphaBlendEnable, 1);
  b.SetRenderState(RenderState::SrcBlend, uint32_t(BlendFactor::SrcAlpha));
  b.SetRenderState(RenderState::DestBlend, uint32_t(BlendFactor::InvSrcAlpha));
  b.SetStreamSource(0, node.waterVertices->Buffer(), sizeof(WaterVertex));
  // The list has no indices, so three vertices make a triangle: 600 vertices are 200 triangles.
  int triangles = node.waterVertices->VertexCount() / 3;
  b.DrawPrimitive(PrimitiveType::TriangleList, 0, triangles);
  device->AddPolygons(triangles);
  b.SetStreamSource(0, nullptr, 0);
  b.SetRenderState(RenderState::FogEnable, 1);
  // DrawLeaf does not set this state, so without this line whatever is drawn next would leave no
  // depth.
  b.SetRenderState(RenderState::ZWriteEnable, 1);
  const Vec3& a = pass.ambient;
  b.SetRenderState(RenderState::Ambient, MakeArgb(255, uint32_t(a.x), uint32_t(a.y), uint32_t(a.z)));
}

// The slot is looked up later in the terrain's own device, so target has to be that one. The side
// of 2048 gives a map 128 samples wide 16 texels per sample.
GpuTexture* Terrain::StartLightmap(GraphicsDevice& target) {
  // Set before the target is made, so a failure is not tried again until InvalidateLightmap.
  lightmapRendered = true;
  lightmapTexture =
      target.Textures().FindOrCreateBlank(kLightmapName, "", kLightmapSize, kLightmapSize, true);
  TextureEntry* entry = target.Textures().Get(lightmapTexture);
  return entry ? entry->texture.get() : nullptr;
}
