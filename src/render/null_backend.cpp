/*
 * Stands in for a graphics driver with ordinary memory, so callers can lock buffers and textures
 * and issue draws without one. State setting and change tracking come from the base class; this
 * code adds resource creation, the draw and present counters and the capture. Buffers, textures
 * and shaders share a link to the back end that made them and, when destroyed, use it to have raw
 * pointers to themselves dropped.
 */
#include "render/null_backend.h"

#include <algorithm>
#include <vector>

#include "render/texture_loader.h"

namespace {

class NullBuffer final : public GpuBuffer {
 public:
  NullBuffer(BackendLinkPtr owner, size_t size) : link(std::move(owner)), bytes(size) {}
  // The base destructor nulls link->backend, so a buffer that outlives its back end skips the
  // call. Otherwise Forget must run, because streams and indices hold raw pointers.
  ~NullBuffer() override {
    if (link->backend) link->backend->Forget(this);
  }
  size_t Size() const override { return bytes.size(); }
  // Fails on a second lock before Unlock and on a range outside the buffer. Size 0 means the rest:
  // offset 40 of 100 bytes gives 60. Comparing with the bytes left, not adding offset and size,
  // keeps huge sizes from wrapping around. The discard flag is ignored, so old contents stay.
  void* Lock(size_t offset, size_t size, bool) override {
    if (locked || offset > bytes.size()) return nullptr;
    if (size == 0) size = bytes.size() - offset;
    if (size > bytes.size() - offset) return nullptr;
    locked = true;
    return bytes.data() + offset;
  }
  void Unlock() override { locked = false; }

 private:
  BackendLinkPtr link;
  std::vector<uint8_t> bytes;
  bool locked = false;
};

class NullTexture final : public GpuTexture {
 public:
  NullTexture(BackendLinkPtr owner, int w, int h, int levelCount, TextureFormat fmt, bool target)
      : link(std::move(owner)), format(fmt), renderTarget(target) {
    for (int i = 0; i < levelCount; ++i) {
      // Each level halves and stops at 1: level 5 of a 64 x 16 texture is 2 x 1.
      int lw = std::max(1, w >> i), lh = std::max(1, h >> i);
      levels.push_back({lw, lh, {}, false});
    }
  }
  ~NullTexture() override {
    if (link->backend) link->backend->Forget(this);
  }
  int Width(int level) const override { return Valid(level) ? levels[level].width : 0; }
  int Height(int level) const override { return Valid(level) ? levels[level].height : 0; }
  int Levels() const override { return static_cast<int>(levels.size()); }
  TextureFormat Format() const override { return format; }
  bool IsRenderTarget() const override { return renderTarget; }
  bool Lock(int level, LockedRect& out) override {
    if (!Valid(level) || levels[level].locked) return false;
    Level& l = levels[level];
    // A level is made (black and clear) when first locked: nothing draws
    // into a render target here, so the lightmap's 16 MB never are.
    if (l.texels.empty())
      l.texels.resize(static_cast<size_t>(l.width) * l.height * BytesPerTexel(format));
    l.locked = true;
    out.bits = l.texels.data();
    // Rows are packed without padding: 256 texels of a two-byte format give a pitch of 512.
    out.pitch = levels[level].width * BytesPerTexel(format);
    return true;
  }
  // The texels stay allocated, so the next lock of this level finds what was written before.
  void Unlock(int level) override {
    if (Valid(level)) levels[level].locked = false;
  }

 private:
  struct Level {
    int width, height;
    std::vector<uint8_t> texels;
    bool locked = false;
  };
  bool Valid(int level) const { return level >= 0 && level < Levels(); }
  BackendLinkPtr link;
  std::vector<Level> levels;
  TextureFormat format;
  bool renderTarget;
};

class NullShader final : public GpuVertexShader {
 public:
  explicit NullShader(BackendLinkPtr owner) : link(std::move(owner)) {}
  ~NullShader() override {
    if (link->backend) link->backend->Forget(this);
  }

 private:
  BackendLinkPtr link;
};

class NullBackend final : public RenderBackend {
 public:
  bool Create(const BackendConfig& config) override {
    backWidth = config.width;
    backHeight = config.height;
    viewport = {0, 0, backWidth, backHeight, 0, 1};
    return true;
  }
  const std::string& ErrorText() const override { return error; }
  std::string_view Name() const override { return "null"; }
  int MaxTextureSize() const override { return 4096; }
  int VertexShaderVersion() const override { return 11; }

  std::unique_ptr<GpuBuffer> CreateVertexBuffer(size_t size, BufferUsage) override {
    return std::make_unique<NullBuffer>(link, size);
  }
  std::unique_ptr<GpuBuffer> CreateIndexBuffer(size_t size, BufferUsage) override {
    return std::make_unique<NullBuffer>(link, size);
  }
  std::unique_ptr<GpuTexture> CreateTexture(int width, int height, int levels,
                                            TextureFormat format, bool target) override {
    if (width <= 0 || height <= 0 || width > MaxTextureSize() || height > MaxTextureSize()) {
      return nullptr;
    }
    int full = FullMipLevels(width, height);
    // Zero, negative or too many levels all become the full chain down to 1 x 1.
    if (levels <= 0 || levels > full) levels = full;
    return std::make_unique<NullTexture>(link, width, height, levels, format, target);
  }
  std::unique_ptr<GpuVertexShader> CreateVertexShader(std::span<const VertexElement>,
                                                      std::string_view glsl) override {
    if (glsl.empty()) {
      error = "empty shader";
      return nullptr;
    }
    return std::make_unique<NullShader>(link);
  }
  // A change of target also resets the viewport to the whole target; null goes back to the size of
  // the back buffer.
  void SetRenderTarget(GpuTexture* target) override {
    renderTarget = target;
    int w = target ? target->Width() : backWidth;
    int h = target ? target->Height() : backHeight;
    SetViewport({0, 0, w, h, 0, 1});
  }
  void Clear(uint32_t, PackedColor, float, uint32_t) override {}
  void DrawPrimitive(PrimitiveType, int, int count) override { Count(count); }
  void DrawIndexedPrimitive(PrimitiveType, int, int, int, int count) override { Count(count); }
  void DrawPrimitiveUp(PrimitiveType, int count, const void*, int) override {
    Count(count);
    // A draw from caller memory leaves stream 0 unbound, so its source must be set again before
    // the next draw from a buffer.
    streams[0] = {};
  }
  void DrawIndexedPrimitiveUp(PrimitiveType, int, int, int count, const uint16_t*, const void*,
                              int) override {
    Count(count);
    streams[0] = {};
  }
  void Present() override { ++stats.presents; }
  bool CaptureBackBuffer(Image& out) override {
    if (backWidth <= 0 || backHeight <= 0) return false;
    out.width = backWidth;
    out.height = backHeight;
    out.pixels.assign(static_cast<size_t>(backWidth) * backHeight * 4, 0);
    // Bytes 3, 7, 11 and so on are the alpha of each four-byte pixel; setting them makes the black
    // opaque.
    for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 0xFF;
    return true;
  }

 private:
  // A call with no primitives still counts as a draw call. Negative counts are kept out of the
  // sum, since the cast to unsigned would turn them into huge numbers.
  void Count(int primitives) {
    ++stats.drawCalls;
    if (primitives > 0) stats.primitives += static_cast<uint64_t>(primitives);
  }
  std::string error;
};

}  // namespace

std::unique_ptr<RenderBackend> MakeNullBackend() { return std::make_unique<NullBackend>(); }
