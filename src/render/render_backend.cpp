/*
 * Keeps the drawing state that concrete back ends inherit, and marks in dirty which groups of it
 * changed. A setter that finds its value unchanged returns before marking anything; those covered
 * by state blocks first record the call while a block is open. Applying a block goes through the
 * same setters, so a replay marks just what differs. Bound textures, buffers and shaders are raw
 * pointers, which the resources have cleared through Forget as they are destroyed. The size
 * helpers for vertex and texel formats are independent of this state.
 */
#include "render/render_backend.h"

#include <algorithm>
#include <cstring>

// Adds up the parts the format names. The two position kinds exclude each other, and the
// pre-transformed one wins if both match. ScreenVertex, for example, has 16 for the position, 4
// for the colour and 8 for one texture coordinate pair: 28.
int FvfStride(uint32_t fvf) {
  int size = 0;
  if (fvf & kFvfXyzRhw) {
    size += 16;
  } else if (fvf & kFvfXyz) {
    size += 12;
  }
  if (fvf & kFvfNormal) size += 12;
  if (fvf & kFvfDiffuse) size += 4;
  if (fvf & kFvfSpecular) size += 4;
  size += FvfTexCount(fvf) * 8;
  return size;
}

// Formats other than Argb4444 count as four bytes, so a new format of another size needs its own
// case here.
int BytesPerTexel(TextureFormat format) {
  return format == TextureFormat::Argb4444 ? 2 : 4;
}

int VertexElementSize(VertexElementType type) {
  switch (type) {
    case VertexElementType::Float1: return 4;
    case VertexElementType::Float2: return 8;
    case VertexElementType::Float3: return 12;
    case VertexElementType::Float4: return 16;
    case VertexElementType::Color:
    case VertexElementType::UByte4: return 4;
  }
  return 0;
}

// Returns string literals, so the result is not null and must not be freed; unknown codes get the
// default text.
const char* GraphicsErrorText(int32_t code) {
  switch (code) {
    case kGfxOk: return "no error";
    case kGfxErrorOutOfVideoMemory: return "out of video memory";
    case kGfxErrorInvalidCall: return "invalid call";
    case kGfxErrorDeviceLost: return "device lost";
    case kGfxErrorOutOfMemory: return "out of memory";
    default: return "unspecified failure";
  }
}

namespace {

// Separates filtering and addressing from the other stage states, so that a change of filter does
// not mark the program as changed.
bool IsSamplerState(StageState state) {
  return state == StageState::MinFilter || state == StageState::MagFilter ||
         state == StageState::MipFilter || state == StageState::AddressU ||
         state == StageState::AddressV;
}

// Exact comparison without tolerance. A matrix holding a NaN differs even from itself, so setting
// it again counts as a change.
bool SameMatrix(const Mat4& a, const Mat4& b) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (a.m[r][c] != b.m[r][c]) return false;
    }
  }
  return true;
}

}  // namespace

// The group a render state belongs to (0: accepted, no effect).
uint32_t RenderBackend::DirtyBitOf(RenderState state) {
  switch (state) {
    case RenderState::AlphaTestEnable:
    case RenderState::AlphaFunc:
    case RenderState::Lighting:
    case RenderState::SpecularEnable:
    case RenderState::FogEnable: return kDirtyProgram;
    case RenderState::ZEnable:
    case RenderState::ZWriteEnable:
    case RenderState::ZFunc:
    case RenderState::AlphaBlendEnable:
    case RenderState::SrcBlend:
    case RenderState::DestBlend:
    case RenderState::BlendOp:
    case RenderState::CullMode:
    case RenderState::FillMode: return kDirtyFixed;
    // These are values handed to the program, unlike the switches above that shape it: moving the
    // fog's end marks uniforms, while turning fog on marks the program.
    case RenderState::AlphaRef:
    case RenderState::Ambient:
    case RenderState::FogColor:
    case RenderState::FogStart:
    case RenderState::FogEnd:
    case RenderState::TextureFactor: return kDirtyStateUniforms;
    default: return 0;
  }
}

RenderBackend::RenderBackend() {
  // Writes the array directly, because the setters would record and compare against values not yet
  // established.
  auto rs = [this](RenderState s, uint32_t v) { renderStates[static_cast<size_t>(s)] = v; };
  // Direct3D's initial states.
  rs(RenderState::ZEnable, 1);
  rs(RenderState::ZWriteEnable, 1);
  rs(RenderState::ZFunc, static_cast<uint32_t>(CompareFunc::LessEqual));
  rs(RenderState::AlphaFunc, static_cast<uint32_t>(CompareFunc::Always));
  rs(RenderState::SrcBlend, static_cast<uint32_t>(BlendFactor::One));
  rs(RenderState::DestBlend, static_cast<uint32_t>(BlendFactor::Zero));
  rs(RenderState::BlendOp, static_cast<uint32_t>(BlendOp::Add));
  rs(RenderState::CullMode, static_cast<uint32_t>(CullMode::CounterClockwise));
  rs(RenderState::FillMode, static_cast<uint32_t>(FillMode::Solid));
  rs(RenderState::Lighting, 1);
  // States are stored as 32-bit words, so a float goes in as its bit pattern; a plain conversion
  // would store the integer 1.
  rs(RenderState::FogEnd, FloatBits(1.0f));
  rs(RenderState::Clipping, 1);
  rs(RenderState::TextureFactor, 0xFFFFFFFF);
  for (int stage = 0; stage < kMaxTextureStages; ++stage) {
    auto& s = stageStates[stage];
    auto set = [&s](StageState st, uint32_t v) { s[static_cast<size_t>(st)] = v; };
    set(StageState::ColorOp, static_cast<uint32_t>(stage == 0 ? TextureOp::Modulate
                                                               : TextureOp::Disable));
    set(StageState::ColorArg1, static_cast<uint32_t>(TextureArg::Texture));
    set(StageState::ColorArg2, static_cast<uint32_t>(TextureArg::Current));
    set(StageState::AlphaOp, static_cast<uint32_t>(stage == 0 ? TextureOp::SelectArg1
                                                               : TextureOp::Disable));
    set(StageState::AlphaArg1, static_cast<uint32_t>(TextureArg::Texture));
    set(StageState::AlphaArg2, static_cast<uint32_t>(TextureArg::Current));
    set(StageState::TexCoordIndex, static_cast<uint32_t>(stage));
    set(StageState::MinFilter, static_cast<uint32_t>(TextureFilter::Point));
    set(StageState::MagFilter, static_cast<uint32_t>(TextureFilter::Point));
    set(StageState::MipFilter, static_cast<uint32_t>(TextureFilter::None));
    set(StageState::TextureTransformFlags, static_cast<uint32_t>(TextureTransform::Disable));
    set(StageState::AddressU, static_cast<uint32_t>(TextureAddress::Wrap));
    set(StageState::AddressV, static_cast<uint32_t>(TextureAddress::Wrap));
  }
  material.diffuse = {1, 1, 1, 1};
  material.ambient = {1, 1, 1, 1};
  // Resources hold shared copies of this link, so it can outlive the back end and tell them
  // whether it still exists.
  link = std::make_shared<BackendLink>();
  link->backend = this;
}

// Resources destroyed after this point see null and do not call Forget on a dead object.
RenderBackend::~RenderBackend() { link->backend = nullptr; }

// Runs from the texture's destructor. One texture can be bound to several stages, so the loop does
// not stop at the first match. An emptied stage also changes the program, which depends on whether
// a texture is present.
void RenderBackend::Forget(const GpuTexture* texture) {
  for (auto& t : textures) {
    if (t == texture) {
      t = nullptr;
      dirty |= kDirtyTextures | kDirtyProgram;
    }
  }
  // Goes through the setter, not a plain assignment, so the back end can return to its back
  // buffer.
  if (renderTarget == texture) SetRenderTarget(nullptr);
}

// The same buffer may feed several streams, so all are checked; the stride is cleared along with
// the pointer.
void RenderBackend::Forget(const GpuBuffer* buffer) {
  for (auto& s : streams) {
    if (s.buffer == buffer) s = {};
  }
  if (indices == buffer) indices = nullptr;
  dirty |= kDirtyStreams;
}

void RenderBackend::Forget(const GpuVertexShader* shader) {
  if (vertexShader == shader) {
    vertexShader = nullptr;
    dirty |= kDirtyProgram | kDirtyStreams;
  }
}

// Does nothing outside Begin and EndStateBlock. Keeps one entry per kind, stage and index, so
// setting a state twice keeps the first position and the last value. For textures and transforms
// the value is a slot in a side list: textures first set on stages 2 and 0 get slots 0 and 1.
// Their setters fill the slot afterwards.
void RenderBackend::Record(StateBlock::Kind kind, int stage, int index, uint32_t value) {
  if (!recording) return;
  for (auto& e : recorded.entries) {
    if (e.kind == kind && e.stage == stage && e.index == index) {
      // Overwriting the value here would lose the slot number and point the entry at another
      // texture or matrix.
      if (kind != StateBlock::Kind::Texture && kind != StateBlock::Kind::Transform) {
        e.value = value;
      }
      return;
    }
  }
  // Stage and index are stored as bytes, so the state enums must stay below 256 values.
  StateBlock::Entry e{kind, static_cast<uint8_t>(stage), static_cast<uint8_t>(index), value};
  if (kind == StateBlock::Kind::Texture) {
    e.value = static_cast<uint32_t>(recorded.textures.size());
    recorded.textures.push_back(nullptr);
  } else if (kind == StateBlock::Kind::Transform) {
    e.value = static_cast<uint32_t>(recorded.transforms.size());
    recorded.transforms.emplace_back();
  }
  recorded.entries.push_back(e);
}

void RenderBackend::SetRenderState(RenderState state, uint32_t value) {
  if (state >= RenderState::Count) return;
  // Recording comes before the test for no change, or a block would miss states that already have
  // the wanted value. The call still takes effect while recording.
  Record(StateBlock::Kind::Render, 0, static_cast<int>(state), value);
  uint32_t& current = renderStates[static_cast<size_t>(state)];
  if (current == value) return;
  current = value;
  dirty |= DirtyBitOf(state);
}

void RenderBackend::SetTextureStageState(int stage, StageState state, uint32_t value) {
  if (stage < 0 || stage >= kMaxTextureStages || state >= StageState::Count) return;
  Record(StateBlock::Kind::Stage, stage, static_cast<int>(state), value);
  uint32_t& current = stageStates[stage][static_cast<size_t>(state)];
  if (current == value) return;
  current = value;
  dirty |= IsSamplerState(state) ? kDirtySamplers : kDirtyProgram;
}

uint32_t RenderBackend::GetTextureStageState(int stage, StageState state) const {
  if (stage < 0 || stage >= kMaxTextureStages || state >= StageState::Count) return 0;
  return stageStates[stage][static_cast<size_t>(state)];
}

void RenderBackend::SetTexture(int stage, GpuTexture* texture) {
  if (stage < 0 || stage >= kMaxTextureStages) return;
  Record(StateBlock::Kind::Texture, stage, 0, 0);
  if (recording) {
    // Record has just made or found the entry for this stage, so its slot exists and can take the
    // pointer.
    for (auto& e : recorded.entries) {
      if (e.kind == StateBlock::Kind::Texture && e.stage == stage) recorded.textures[e.value] = texture;
    }
  }
  GpuTexture*& current = textures[stage];
  if (current == texture) return;
  // Only whether a stage has a texture shapes the program.
  if ((current == nullptr) != (texture == nullptr)) dirty |= kDirtyProgram;
  current = texture;
  dirty |= kDirtyTextures;
}

GpuTexture* RenderBackend::GetTexture(int stage) const {
  if (stage < 0 || stage >= kMaxTextureStages) return nullptr;
  return textures[stage];
}

void RenderBackend::SetTransform(TransformType type, const Mat4& m) {
  if (type >= TransformType::Count) return;
  Record(StateBlock::Kind::Transform, 0, static_cast<int>(type), 0);
  if (recording) {
    for (auto& e : recorded.entries) {
      if (e.kind == StateBlock::Kind::Transform && e.index == static_cast<int>(type)) {
        recorded.transforms[e.value] = m;
      }
    }
  }
  Mat4& current = transforms[static_cast<size_t>(type)];
  if (SameMatrix(current, m)) return;
  current = m;
  dirty |= type == TransformType::World  ? kDirtyWorld
           : type == TransformType::View ? kDirtyView
                                         : kDirtyProjection;
}

// Lights are not recorded, and neither are the viewport, shader constants, streams or indices; a
// state block does not restore them.
void RenderBackend::SetLight(int index, const Light& light) {
  if (index < 0 || index >= kMaxLights) return;
  Light& current = lights[index];
  if (current == light) return;
  // Point or directional shapes the program.
  if (current.type != light.type) dirty |= kDirtyProgram;
  current = light;
  dirty |= kDirtyLights;
}

const Light& RenderBackend::GetLight(int index) const {
  // An index out of range gives the nearest light, so -1 reads light 0. IsLightEnabled answers
  // false for it instead.
  return lights[std::clamp(index, 0, kMaxLights - 1)];
}

void RenderBackend::LightEnable(int index, bool enable) {
  if (index < 0 || index >= kMaxLights || lightEnabled[index] == enable) return;
  lightEnabled[index] = enable;
  dirty |= kDirtyProgram;
}

bool RenderBackend::IsLightEnabled(int index) const {
  return index >= 0 && index < kMaxLights && lightEnabled[index];
}

void RenderBackend::SetMaterial(const Material& m) {
  Record(StateBlock::Kind::Material, 0, 0, 0);
  if (recording) recorded.material = m;
  if (material == m) return;
  material = m;
  dirty |= kDirtyMaterial;
}

void RenderBackend::SetViewport(const Viewport& v) {
  if (viewport == v) return;
  viewport = v;
  dirty |= kDirtyViewport;
}

void RenderBackend::SetFvf(uint32_t value) {
  Record(StateBlock::Kind::Fvf, 0, 0, value);
  // The same format still needs work when a shader is bound, because setting a format also
  // switches back to fixed-function drawing.
  if (fvf == value && !vertexShader) return;
  fvf = value;
  vertexShader = nullptr;
  dirty |= kDirtyProgram | kDirtyStreams;
}

// The vertex format is left alone, so passing null goes back to the format set last.
void RenderBackend::SetVertexShader(GpuVertexShader* shader) {
  Record(StateBlock::Kind::Shader, 0, 0, 0);
  if (recording) recorded.shader = shader;
  if (vertexShader == shader) return;
  vertexShader = shader;
  dirty |= kDirtyProgram | kDirtyStreams;
}

// A register is four floats. Counts running past the end are cut: 5 registers starting 2 before
// the limit write 2. The caller's array must hold four floats for each register written.
void RenderBackend::SetVertexShaderConstant(int reg, const float* values, int count) {
  if (reg < 0 || count <= 0 || reg >= kVertexShaderConstants) return;
  count = std::min(count, kVertexShaderConstants - reg);
  float* current = &shaderConstants[static_cast<size_t>(reg) * 4];
  const size_t bytes = sizeof(float) * 4 * static_cast<size_t>(count);
  // Compares bits, so unlike the matrix test an unchanged NaN counts as equal, while 0.0 and -0.0
  // differ.
  if (std::memcmp(current, values, bytes) == 0) return;
  std::memcpy(current, values, bytes);
  dirty |= kDirtyConstants;
}

void RenderBackend::SetStreamSource(int stream, GpuBuffer* buffer, int stride) {
  if (stream < 0 || stream >= kMaxStreams) return;
  Stream& current = streams[stream];
  if (current.buffer == buffer && current.stride == stride) return;
  current = {buffer, stride};
  dirty |= kDirtyStreams;
}

void RenderBackend::SetIndices(GpuBuffer* buffer) {
  if (indices == buffer) return;
  indices = buffer;
  dirty |= kDirtyStreams;
}

// Blocks do not nest: a second call throws away what was recorded so far.
void RenderBackend::BeginStateBlock() {
  recording = true;
  recorded = StateBlock{};
}

StateBlock RenderBackend::EndStateBlock() {
  recording = false;
  // Moves the block out to the caller; the next BeginStateBlock gives the member a fresh one.
  return std::move(recorded);
}

// Refreshes the values of the entries already in the block from the current state and adds no new
// ones. Texture and transform entries keep their slot in e.value, and the data goes to the side
// lists.
void RenderBackend::CaptureStateBlock(StateBlock& block) const {
  for (auto& e : block.entries) {
    switch (e.kind) {
      case StateBlock::Kind::Render: e.value = renderStates[e.index]; break;
      case StateBlock::Kind::Stage: e.value = stageStates[e.stage][e.index]; break;
      case StateBlock::Kind::Texture: block.textures[e.value] = textures[e.stage]; break;
      case StateBlock::Kind::Transform: block.transforms[e.value] = transforms[e.index]; break;
      case StateBlock::Kind::Material: block.material = material; break;
      case StateBlock::Kind::Fvf: e.value = fvf; break;
      case StateBlock::Kind::Shader: block.shader = vertexShader; break;
    }
  }
}

// Replays the entries in recorded order, which matters because SetFvf unbinds the shader: format
// then shader ends with the shader bound, the reverse without it. The block's textures and shader
// are raw pointers and must still exist. Applied while another block is open, the calls are
// recorded into that one.
void RenderBackend::ApplyStateBlock(const StateBlock& block) {
  for (const auto& e : block.entries) {
    switch (e.kind) {
      case StateBlock::Kind::Render: SetRenderState(static_cast<RenderState>(e.index), e.value); break;
      case StateBlock::Kind::Stage:
        SetTextureStageState(e.stage, static_cast<StageState>(e.index), e.value);
        break;
      case StateBlock::Kind::Texture: SetTexture(e.stage, block.textures[e.value]); break;
      case StateBlock::Kind::Transform:
        SetTransform(static_cast<TransformType>(e.index), block.transforms[e.value]);
        break;
      case StateBlock::Kind::Material: SetMaterial(block.material); break;
      case StateBlock::Kind::Fvf: SetFvf(e.value); break;
      case StateBlock::Kind::Shader: SetVertexShader(block.shader); break;
    }
  }
}

std::string_view RendererName(RendererKind kind) {
  return kind == RendererKind::OpenGl ? "gl" : "null";
}
