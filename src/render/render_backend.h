// The interface under GraphicsDevice: Direct3D 8's device model (states,
// transforms, lights, buffers, textures, render targets, vertex shaders, draw
// calls) with two implementations, OpenGL 3.3 core and Null (no pixels).
//
// State setters are shared by both back ends: they keep the current state
// here, where state blocks record, capture and apply it, and the back end reads
// it when it draws. Resources are objects owned by whoever created them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/image.h"
#include "render/render_types.h"

struct SDL_Window;
class RenderBackend;

// Shared by a back end and the resources it made: a resource being destroyed
// unbinds itself through it while the back end lives (nullptr afterwards).
struct BackendLink {
  RenderBackend* backend = nullptr;
};
using BackendLinkPtr = std::shared_ptr<BackendLink>;

enum class BufferUsage : uint8_t {
  Static,         // written once (the managed pool)
  Dynamic,        // rewritten often, locked with discard
  DynamicPoints,  // the same, drawn as point sprites
};

// Vertex data, or 16-bit indices. The CPU copy is what a lock returns.
class GpuBuffer {
 public:
  virtual ~GpuBuffer() = default;
  virtual size_t Size() const = 0;
  // Pointer to bytes [offset, offset + size) (size 0: to the end), or nullptr
  // when out of range or already locked. With discard the old contents may go.
  virtual void* Lock(size_t offset, size_t size, bool discard) = 0;
  virtual void Unlock() = 0;
};

struct LockedRect {
  uint8_t* bits = nullptr;  // top row first
  int pitch = 0;            // bytes from one row to the next
};

class GpuTexture {
 public:
  virtual ~GpuTexture() = default;
  virtual int Width(int level = 0) const = 0;
  virtual int Height(int level = 0) const = 0;
  virtual int Levels() const = 0;
  virtual TextureFormat Format() const = 0;
  virtual bool IsRenderTarget() const = 0;
  // A render target's lock reads back what was drawn, top row first, like the
  // back buffer. False for a level out of range or one already locked.
  virtual bool Lock(int level, LockedRect& out) = 0;
  virtual void Unlock(int level) = 0;
};

// A vertex shader made from the assembler's GLSL and its input declaration.
class GpuVertexShader {
 public:
  virtual ~GpuVertexShader() = default;
};

inline constexpr int kMaxStreams = 4;
inline constexpr int kVertexShaderConstants = 96;

// What the device asks of a back end when it is created.
struct BackendConfig {
  SDL_Window* window = nullptr;  // nullptr: the back end opens its own (hidden) window
  int width = 0;                 // back-buffer size
  int height = 0;
  bool fullScreen = false;
  bool hardwareVertexShaders = false;
  bool vsync = false;            // presenting waits for the display's refresh
};

// Which draws and programs a back end has made; the bench and tests read them.
struct BackendStats {
  uint64_t drawCalls = 0;
  uint64_t primitives = 0;
  uint64_t programCompilations = 0;
  uint64_t presents = 0;
};

// A recorded set of states; Capture refreshes its values from the current
// state, Apply sets them again.
class StateBlock {
 private:
  friend class RenderBackend;
  enum class Kind : uint8_t { Render, Stage, Texture, Transform, Material, Fvf, Shader };
  struct Entry {
    Kind kind;
    uint8_t stage;
    uint8_t index;
    uint32_t value;
  };
  std::vector<Entry> entries;
  std::vector<GpuTexture*> textures;  // by entry for Texture entries (value indexes it)
  std::vector<Mat4> transforms;       // the same for Transform entries
  Material material;
  GpuVertexShader* shader = nullptr;
};

class RenderBackend {
 public:
  RenderBackend();
  virtual ~RenderBackend();
  RenderBackend(const RenderBackend&) = delete;
  RenderBackend& operator=(const RenderBackend&) = delete;

  // Opens the back buffer (and, for OpenGL, the context); false with ErrorText.
  // Called again on a created back end it re-opens the back buffer at the new
  // size and keeps every resource.
  virtual bool Create(const BackendConfig& config) = 0;
  virtual const std::string& ErrorText() const = 0;
  virtual std::string_view Name() const = 0;
  // Largest texture side, and the vertex-shader version as major * 10 + minor.
  virtual int MaxTextureSize() const = 0;
  virtual int VertexShaderVersion() const = 0;
  int BackBufferWidth() const { return backWidth; }
  int BackBufferHeight() const { return backHeight; }

  // Resources. Sizes in bytes; levels 0 means the full mip chain down to 1 x 1.
  virtual std::unique_ptr<GpuBuffer> CreateVertexBuffer(size_t size, BufferUsage usage) = 0;
  virtual std::unique_ptr<GpuBuffer> CreateIndexBuffer(size_t size, BufferUsage usage) = 0;
  virtual std::unique_ptr<GpuTexture> CreateTexture(int width, int height, int levels,
                                                    TextureFormat format,
                                                    bool renderTarget) = 0;
  // glsl: a complete vertex shader as the vertex-shader assembler writes it.
  // nullptr (and ErrorText) when it does not compile.
  virtual std::unique_ptr<GpuVertexShader> CreateVertexShader(
      std::span<const VertexElement> declaration, std::string_view glsl) = 0;

  // Render target: a texture made with renderTarget (drawn without a depth
  // surface), or nullptr for the back buffer with its depth buffer. Resets the
  // viewport to the whole target.
  virtual void SetRenderTarget(GpuTexture* target) = 0;
  GpuTexture* GetRenderTarget() const { return renderTarget; }

  virtual void Clear(uint32_t flags, PackedColor color, float z, uint32_t stencil) = 0;
  virtual void DrawPrimitive(PrimitiveType type, int startVertex, int primitiveCount) = 0;
  virtual void DrawIndexedPrimitive(PrimitiveType type, int minIndex, int vertexCount,
                                    int startIndex, int primitiveCount) = 0;
  // From memory (stream 0 is unbound afterwards, as Direct3D does).
  virtual void DrawPrimitiveUp(PrimitiveType type, int primitiveCount, const void* vertices,
                               int stride) = 0;
  virtual void DrawIndexedPrimitiveUp(PrimitiveType type, int minIndex, int vertexCount,
                                      int primitiveCount, const uint16_t* indices,
                                      const void* vertices, int stride) = 0;
  // Shows the back buffer (an OpenGL context is never lost, so neither back
  // end has a lost state to recover from).
  virtual void Present() = 0;
  // Records the draws into the back buffer of the frame after present number
  // afterPresents and writes them (frame_record.h) to path when it is
  // presented. False where the back end has nothing to record (Null).
  virtual bool RecordFrame(std::string path, uint64_t afterPresents) {
    (void)path;
    (void)afterPresents;
    return false;
  }
  // The frame drawn since the last present, back-buffer size, rows top first.
  // Read it before Present: the swap leaves the back buffer undefined.
  virtual bool CaptureBackBuffer(Image& out) = 0;

  const BackendStats& Stats() const { return stats; }

  // --- States (shared by both back ends) ---
  void SetRenderState(RenderState state, uint32_t value);
  void SetRenderStateFloat(RenderState state, float value) { SetRenderState(state, FloatBits(value)); }
  uint32_t GetRenderState(RenderState state) const {
    return renderStates[static_cast<size_t>(state)];
  }
  void SetTextureStageState(int stage, StageState state, uint32_t value);
  uint32_t GetTextureStageState(int stage, StageState state) const;
  void SetTexture(int stage, GpuTexture* texture);
  GpuTexture* GetTexture(int stage) const;
  void SetTransform(TransformType type, const Mat4& m);
  const Mat4& GetTransform(TransformType type) const {
    return transforms[static_cast<size_t>(type)];
  }
  void SetLight(int index, const Light& light);
  const Light& GetLight(int index) const;
  void LightEnable(int index, bool enable);
  bool IsLightEnabled(int index) const;
  void SetMaterial(const Material& m);
  const Material& GetMaterial() const { return material; }
  void SetViewport(const Viewport& v);
  const Viewport& GetViewport() const { return viewport; }
  // Selects fixed-function drawing with this flexible vertex format; like
  // Direct3D 8's vertex-shader handle, it replaces any vertex shader.
  void SetFvf(uint32_t fvf);
  uint32_t GetFvf() const { return fvf; }
  // A programmable vertex shader (nullptr: fixed function with the last format).
  void SetVertexShader(GpuVertexShader* shader);
  GpuVertexShader* GetVertexShader() const { return vertexShader; }
  // Registers c[reg] .. c[reg + count - 1], four floats each.
  void SetVertexShaderConstant(int reg, const float* values, int count);
  void SetStreamSource(int stream, GpuBuffer* buffer, int stride);
  void SetIndices(GpuBuffer* buffer);

  // Resources call these as they go, so no state keeps a pointer to them.
  virtual void Forget(const GpuTexture* texture);
  void Forget(const GpuBuffer* buffer);
  virtual void Forget(const GpuVertexShader* shader);

  // State blocks: everything set between Begin and End is recorded.
  void BeginStateBlock();
  StateBlock EndStateBlock();
  void CaptureStateBlock(StateBlock& block) const;
  void ApplyStateBlock(const StateBlock& block);

 protected:
  struct Stream {
    GpuBuffer* buffer = nullptr;
    int stride = 0;
  };
  // Each flag marks a group of state the back end must look at again. The
  // setters compare with the current value and mark only what changed.
  enum DirtyBits : uint32_t {
    kDirtyProgram = 1u << 0,        // what shapes the program: its key
    kDirtyFixed = 1u << 1,          // depth, blending, culling, fill mode
    kDirtyStateUniforms = 1u << 2,  // ambient, texture factor, fog, alpha reference
    kDirtySamplers = 1u << 3,       // filters and addressing
    kDirtyTextures = 1u << 4,
    kDirtyWorld = 1u << 5,
    kDirtyView = 1u << 6,
    kDirtyProjection = 1u << 7,     // and the texture transforms
    kDirtyLights = 1u << 8,
    kDirtyMaterial = 1u << 9,
    kDirtyViewport = 1u << 10,
    kDirtyConstants = 1u << 11,
    kDirtyStreams = 1u << 12,       // stream buffers, strides, indices and vertex layout
    kDirtyAll = (1u << 13) - 1,
  };
  static uint32_t DirtyBitOf(RenderState state);

  std::array<uint32_t, static_cast<size_t>(RenderState::Count)> renderStates{};
  std::array<std::array<uint32_t, static_cast<size_t>(StageState::Count)>, kMaxTextureStages>
      stageStates{};
  std::array<GpuTexture*, kMaxTextureStages> textures{};
  std::array<Mat4, static_cast<size_t>(TransformType::Count)> transforms{};
  std::array<Light, kMaxLights> lights{};
  std::array<bool, kMaxLights> lightEnabled{};
  Material material;
  Viewport viewport;
  uint32_t fvf = 0;
  GpuVertexShader* vertexShader = nullptr;
  std::array<float, kVertexShaderConstants * 4> shaderConstants{};  // c0.x, c0.y, ...
  std::array<Stream, kMaxStreams> streams{};
  GpuBuffer* indices = nullptr;
  GpuTexture* renderTarget = nullptr;
  int backWidth = 0;
  int backHeight = 0;
  uint32_t dirty = kDirtyAll;
  BackendStats stats;
  BackendLinkPtr link;

 private:
  void Record(StateBlock::Kind kind, int stage, int index, uint32_t value);
  bool recording = false;
  StateBlock recorded;
};

enum class RendererKind : uint8_t { OpenGl, Null };
// nullptr when the kind is not built in.
std::unique_ptr<RenderBackend> MakeRenderBackend(RendererKind kind);
// "gl" or "null", as Name() of the back end says.
std::string_view RendererName(RendererKind kind);
