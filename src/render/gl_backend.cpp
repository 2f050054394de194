/*
 * Carries out Direct3D-style drawing with OpenGL 3.3 core. State changes are gathered as marks in
 * a dirty mask; Prepare, which the draw methods share, turns the marks into serial numbers, finds
 * or builds the program for the current states, and sends GL what changed. The draw then binds a
 * vertex array object cached with the buffer of stream 0 and issues the GL call. Buffers, textures
 * and shaders share a link to the back end and make no GL calls in their destructors once its
 * context is gone. Present paces the frames with fences and can start recording one, whose
 * vertices are read back by transform feedback and written out at the next Present.
 */
#include "render/gl_backend.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/frame_record.h"
#include "render/gl_program.h"
#include "render/texture_loader.h"

namespace {

// A resource may outlive its back end (and so the context): it deletes its GL
// object only while the link still names the back end.
using LifeToken = BackendLinkPtr;

GLenum GlPrimitive(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::PointList: return GL_POINTS;
    case PrimitiveType::LineList: return GL_LINES;
    case PrimitiveType::LineStrip: return GL_LINE_STRIP;
    case PrimitiveType::TriangleList: return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan: return GL_TRIANGLE_FAN;
  }
  return GL_TRIANGLES;
}

// Takes the render state word as it is stored; one that matches no enumerator comes out as
// less-or-equal.
GLenum GlCompare(uint32_t f) {
  switch (static_cast<CompareFunc>(f)) {
    case CompareFunc::Never: return GL_NEVER;
    case CompareFunc::Less: return GL_LESS;
    case CompareFunc::Equal: return GL_EQUAL;
    case CompareFunc::LessEqual: return GL_LEQUAL;
    case CompareFunc::Greater: return GL_GREATER;
    case CompareFunc::NotEqual: return GL_NOTEQUAL;
    case CompareFunc::GreaterEqual: return GL_GEQUAL;
    case CompareFunc::Always: return GL_ALWAYS;
  }
  return GL_LEQUAL;
}

// Like GlCompare it takes the raw word; an unknown factor becomes GL_ONE.
GLenum GlBlend(uint32_t f) {
  switch (static_cast<BlendFactor>(f)) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::SrcColor: return GL_SRC_COLOR;
    case BlendFactor::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DestAlpha: return GL_DST_ALPHA;
    case BlendFactor::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case BlendFactor::DestColor: return GL_DST_COLOR;
    case BlendFactor::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
  }
  return GL_ONE;
}

GLenum GlBlendOp(uint32_t op) {
  switch (static_cast<BlendOp>(op)) {
    case BlendOp::Add: return GL_FUNC_ADD;
    case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min: return GL_MIN;
    case BlendOp::Max: return GL_MAX;
  }
  return GL_FUNC_ADD;
}

// Alpha sits in the top byte, then red, green and blue: 0x80FF0000 gives red 1, green and blue 0,
// alpha 128 / 255, about 0.5.
ColorF Unpack(PackedColor c) {
  return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
          ((c >> 24) & 0xFF) / 255.0f};
}

// Texture uploads bind on a unit no stage uses, so the stages' bindings stay
// as the back end last made them.
constexpr GLenum kUploadUnit = GL_TEXTURE0 + kMaxTextureStages;

// Indices per block whose largest index a buffer keeps, so that an unlock
// rescans only the blocks it rewrote.
constexpr size_t kIndexBlock = 1024;

// What a vertex array object was made for: the layout (a flexible vertex
// format or a vertex shader's declaration) over stream 0 and the other
// streams' buffers and strides.
struct VaoKey {
  uint32_t layout = 0;  // format code, or the vertex shader's id
  // A format code and a shader id can be the same number; this flag keeps the two kinds of layout
  // apart.
  bool shader = false;
  std::array<int, kMaxStreams> strides{};
  // GL names would not do here, as GL may give a deleted buffer's name to a new one and an old
  // entry would then match it.
  std::array<uint64_t, kMaxStreams> buffers{};  // serials; stream 0's is the owner's
  bool operator==(const VaoKey&) const = default;
};

struct Vao {
  VaoKey key;
  GLuint id = 0;
  // GL keeps the index buffer binding inside the vertex array object, so it is remembered here per
  // object. The starting value equals no serial in use, which makes the first indexed draw bind
  // its buffer.
  uint64_t elements = ~0ull;  // serial of the index buffer bound into it (0: the streaming one)
};

// Vertex array objects of one buffer (stream 0 of the draws), deleted with it.
struct VaoCache {
  std::vector<Vao> vaos;
  // Needs a live context when the list is not empty. The owners therefore clear the list first
  // when the context is gone, and this loop then has nothing to delete.
  ~VaoCache() {
    for (const Vao& v : vaos) glDeleteVertexArrays(1, &v.id);
  }
};

uint64_t NextBufferSerial() {
  // The first serial handed out is 1, which leaves 0 free to stand for the streaming buffers.
  static uint64_t serial = 0;
  return ++serial;
}

// The buffer's bytes live only in the driver: a lock maps them and the
// unlock hands them back, so nothing of it stays on our side.
class GlBuffer final : public GpuBuffer {
 public:
  GlBuffer(LifeToken token, GLenum buffersTarget, size_t size, BufferUsage usage)
      : life(std::move(token)), target(buffersTarget), bytes(size),
        glUsage(usage == BufferUsage::Static ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW) {
    // Index buffers too are bound as GL_ARRAY_BUFFER here and in the locks. Binding one as
    // GL_ELEMENT_ARRAY_BUFFER would change the vertex array object that happens to be bound,
    // behind the back of its elements serial.
    glGenBuffers(1, &id);
    glBindBuffer(GL_ARRAY_BUFFER, id);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), nullptr, glUsage);
    // One entry for each started block of 1024 indices: 5000 bytes are 2500 indices, so three
    // blocks.
    if (target == GL_ELEMENT_ARRAY_BUFFER) blockMax.assign((size / 2 + kIndexBlock - 1) / kIndexBlock, 0);
  }
  ~GlBuffer() override {
    // Without a back end there is no context to call. Clearing the list drops the names, and the
    // VaoCache destructor, which runs after this body, then finds none. With a live back end that
    // destructor deletes the vertex array objects itself.
    if (!life->backend) {
      vaoCache.vaos.clear();  // the context went with its back end
      return;
    }
    if (locked) Unlock();
    life->backend->Forget(this);
    glDeleteBuffers(1, &id);
  }
  size_t Size() const override { return bytes; }
  // Null means the buffer is locked already, the range leaves the buffer, or the driver could not
  // map it. A size of 0 means the rest of the buffer: with 100 bytes, offset 60 and size 0 lock 40
  // bytes, while offset 60 and size 50 are refused. The offset is tested first, so the
  // subtractions cannot wrap.
  void* Lock(size_t offset, size_t size, bool discard) override {
    if (locked || offset > bytes) return nullptr;
    if (size == 0) size = bytes - offset;
    if (size > bytes - offset) return nullptr;
    // Index buffers map whole blocks of indices: the unlock reads the
    // largest index of every block the lock touched.
    size_t from = offset, to = offset + size;
    if (target == GL_ELEMENT_ARRAY_BUFFER) {
      // A block is 2048 bytes. Locking 100 bytes at offset 3000 of a 10000-byte buffer maps 2048
      // up to 4096.
      from = offset / (2 * kIndexBlock) * (2 * kIndexBlock);
      to = std::min(bytes, (to + 2 * kIndexBlock - 1) / (2 * kIndexBlock) * (2 * kIndexBlock));
    }
    glBindBuffer(GL_ARRAY_BUFFER, id);
    // A discarding lock lets the driver hand us fresh storage instead of
    // waiting for the draws that still read the old.
    if (discard) glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, glUsage);
    GLbitfield access = GL_MAP_WRITE_BIT;
    // Without a discard the old contents stay and the caller may read them. An index buffer is
    // mapped for reading even on a discard, because RescanIndices reads the mapped memory; a
    // discarded vertex buffer is write-only.
    if (!discard || target == GL_ELEMENT_ARRAY_BUFFER) access |= GL_MAP_READ_BIT;
    auto* mapped = static_cast<uint8_t*>(glMapBufferRange(
        GL_ARRAY_BUFFER, static_cast<GLintptr>(from), static_cast<GLsizeiptr>(to - from), access));
    if (!mapped) return nullptr;
    locked = true;
    lockOffset = offset;
    lockSize = size;
    mapFrom = from;
    map = mapped;
    // Skips the bytes mapped in front of the request: in the example above, 3000 - 2048 = 952.
    return mapped + (offset - from);
  }
  void Unlock() override {
    if (!locked) return;
    locked = false;
    // This has to come before the unmapping, after which the pointer in map is no longer valid.
    if (target == GL_ELEMENT_ARRAY_BUFFER) RescanIndices();
    glBindBuffer(GL_ARRAY_BUFFER, id);
    glUnmapBuffer(GL_ARRAY_BUFFER);
    map = nullptr;
  }
  GLuint Id() const { return id; }
  uint64_t Serial() const { return serial; }
  // The largest index the buffer holds, so draws never read past their vertices.
  uint16_t MaxIndex() const { return maxIndex; }
  VaoCache vaoCache;

 private:
  // The mapped blocks that the lock touched, read before they go back.
  void RescanIndices() {
    // Works in indices, not bytes. For the lock of 100 bytes at 3000, first is 1500 / 1024 = 1 and
    // last is 1550, so block 1 alone is read again; the other blocks keep the maxima they had.
    const size_t count = bytes / 2;
    const size_t first = lockOffset / 2 / kIndexBlock;
    const size_t last = std::min(count, (lockOffset + lockSize + 1) / 2);
    for (size_t block = first; block * kIndexBlock < last; ++block) {
      uint16_t most = 0;
      const size_t end = std::min(count, (block + 1) * kIndexBlock);
      for (size_t i = block * kIndexBlock; i < end; ++i) {
        uint16_t v;
        // mapFrom is the start of the first block read, so the difference never goes below zero.
        std::memcpy(&v, map + (i * 2 - mapFrom), 2);
        most = std::max(most, v);
      }
      blockMax[block] = most;
    }
    // The block entries were replaced rather than raised, so the overall maximum also falls when
    // the largest index has been overwritten by a smaller one.
    maxIndex = blockMax.empty() ? 0 : *std::max_element(blockMax.begin(), blockMax.end());
  }

  LifeToken life;
  GLenum target;
  size_t bytes;
  GLenum glUsage;
  GLuint id = 0;
  bool locked = false;
  size_t lockOffset = 0, lockSize = 0;
  // Byte offset in the buffer that map points at; at or before lockOffset.
  size_t mapFrom = 0;
  uint8_t* map = nullptr;
  uint64_t serial = NextBufferSerial();
  std::vector<uint16_t> blockMax;
  uint16_t maxIndex = 0;
};

// The texels live only in the driver: a lock reads the level into a staging
// copy that its unlock uploads and lets go.
class GlTexture final : public GpuTexture {
 public:
  GlTexture(LifeToken token, int w, int h, int levelCount, TextureFormat fmt, bool target)
      : life(std::move(token)), format(fmt), renderTarget(target) {
    glGenTextures(1, &id);
    glActiveTexture(kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, id);
    // GL's own default expects a chain down to one texel. A texture with fewer levels would count
    // as incomplete and could not be sampled with a mipmap filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levelCount - 1);
    // The fourth byte of this format carries no alpha, so reads of it are answered with 1 whatever
    // the byte holds.
    if (fmt == TextureFormat::Xrgb8888) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    // Every level starts black and clear, as the driver does not promise:
    // uploaded zeros, or for a render target (the lightmap, 16 MB) a clear.
    std::vector<uint8_t> zeros;
    // Sized for the largest level and used again for the smaller ones, which need less.
    if (!target) zeros.resize(static_cast<size_t>(w) * h * BytesPerTexel(fmt));
    // Rows are packed tightly. A 16-bit row three texels wide takes 6 bytes, where GL's default
    // alignment of 4 would step by 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < levelCount; ++i) {
      int lw = std::max(1, w >> i), lh = std::max(1, h >> i);
      levels.push_back({lw, lh, {}, false});
      glTexImage2D(GL_TEXTURE_2D, i, InternalFormat(), lw, lh, 0, GL_BGRA, PixelType(),
                   target ? nullptr : zeros.data());
    }
    if (target) {
      // The framebuffer stays bound when the constructor ends, so the caller has to bind its own
      // target again, as CreateTexture does.
      glGenFramebuffers(1, &fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, id, 0);
      // Outside Clear the scissor test is off and every channel is written.
      const GLfloat black[4] = {0, 0, 0, 0};
      glClearBufferfv(GL_COLOR, 0, black);
    }
  }
  ~GlTexture() override {
    if (!life->backend) return;
    // The back end forgets the texture while its name is still its own; after the deletion GL may
    // hand the name to another texture.
    life->backend->Forget(this);
    if (fbo) glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &id);
  }
  int Width(int level) const override { return Valid(level) ? levels[level].width : 0; }
  int Height(int level) const override { return Valid(level) ? levels[level].height : 0; }
  int Levels() const override { return static_cast<int>(levels.size()); }
  TextureFormat Format() const override { return format; }
  bool IsRenderTarget() const override { return renderTarget; }
  bool Lock(int level, LockedRect& out) override {
    // A staging copy that is not empty doubles as the mark of a locked level, so a second lock of
    // the same level fails while other levels can still be locked.
    if (!Valid(level) || !levels[level].texels.empty()) return false;
    Level& l = levels[level];
    l.texels.resize(static_cast<size_t>(l.width) * l.height * BytesPerTexel(format));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The resize above filled the copy with zeros, which is what an untouched level holds. Drawing
    // changes a render target without an unlock ever setting written, so its level 0 is read back
    // whatever that flag says.
    if (!l.written && !(renderTarget && level == 0)) {
      // Still the zeros it was made with: nothing to read back.
    } else if (renderTarget && level == 0) {
      GLint previous = 0;
      // The read binding is put back afterwards, because the back end's boundTarget stands for the
      // read and the draw framebuffer together.
      glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
      glReadPixels(0, 0, l.width, l.height, GL_BGRA, PixelType(), l.texels.data());
      glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    } else {
      glActiveTexture(kUploadUnit);
      glBindTexture(GL_TEXTURE_2D, id);
      glGetTexImage(GL_TEXTURE_2D, level, GL_BGRA, PixelType(), l.texels.data());
    }
    out.bits = l.texels.data();
    // Rows follow each other without padding, in step with the pack and unpack alignment of 1.
    out.pitch = l.width * BytesPerTexel(format);
    return true;
  }
  void Unlock(int level) override {
    if (!Valid(level) || levels[level].texels.empty()) return;
    Level& l = levels[level];
    // The whole level goes up, even if the caller changed one texel. The upload unit keeps this
    // bind away from the units the stages sample from.
    glActiveTexture(kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, l.width, l.height, GL_BGRA, PixelType(),
                    l.texels.data());
    l.texels = std::vector<uint8_t>();  // the staging copy goes (assigning {} would keep it)
    l.written = true;
  }
  GLuint Id() const { return id; }
  GLuint Fbo() const { return fbo; }
  // Sampler state last given to this texture.
  uint32_t appliedSampler = 0xFFFFFFFF;

 private:
  struct Level {
    int width, height;
    std::vector<uint8_t> texels;  // while locked
    bool written = false;         // uploaded by an unlock since it was made
  };
  bool Valid(int level) const { return level >= 0 && level < Levels(); }
  GLint InternalFormat() const { return format == TextureFormat::Argb4444 ? GL_RGBA4 : GL_RGBA8; }
  GLenum PixelType() const {
    // The reversed type puts the first component, blue, into the lowest four bits. Together with
    // GL_BGRA a texel then reads as 0xARGB.
    return format == TextureFormat::Argb4444 ? GL_UNSIGNED_SHORT_4_4_4_4_REV : GL_UNSIGNED_BYTE;
  }
  LifeToken life;
  std::vector<Level> levels;
  TextureFormat format;
  bool renderTarget;
  GLuint id = 0;
  GLuint fbo = 0;
};

class GlVertexShader final : public GpuVertexShader {
 public:
  GlVertexShader(LifeToken token, uint32_t shaderId, GLuint shader,
                 std::vector<VertexElement> decl)
      : life(std::move(token)), id(shaderId), object(shader), declaration(std::move(decl)) {}
  ~GlVertexShader() override {
    if (!life->backend) return;
    // Forget comes first: it deletes the programs linked with this shader, and they are found by
    // its id.
    life->backend->Forget(this);
    glDeleteShader(object);
  }
  LifeToken life;
  // Counted up from 1 and not handed out again by the same back end, so it can stand in cache
  // keys, where 0 means the fixed-function layout.
  uint32_t id;
  GLuint object;
  std::vector<VertexElement> declaration;
};

// A linked program, its uniform locations and a note of what it was last sent. Its serials start
// at 0 while the back end's start at 1, so the first UploadUniforms sends the groups the program
// uses. A location of -1 means the linked program has no such uniform. The two shader names are
// kept for linking the capture twin and are not owned here.
struct Program {
  GLuint id = 0;
  bool programmable = false;
  GLuint vertexShader = 0, fragmentShader = 0;
  GlProgramKey key;
  // The same shaders linked to hand the vertices back (frame recording).
  std::unique_ptr<Program> capture;
  // Serial numbers of the uniform groups last uploaded.
  uint64_t transformSerial = 0, projectionSerial = 0, lightSerial = 0, materialSerial = 0,
           stateSerial = 0, constantSerial = 0, viewportSerial = 0;
  GLint worldView = -1, proj = -1, normalMatrix = -1, posFix = -1, viewport = -1, fog = -1,
        texMatrix = -1, matDiffuse = -1, matAmbient = -1, matSpecular = -1, matEmissive = -1,
        matPower = -1, ambient = -1, lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1,
        lightPos = -1, lightAtten = -1, tfactor = -1, fogColor = -1, alphaRef = -1,
        constants = -1;
};

class GlBackend final : public RenderBackend {
 public:
  ~GlBackend() override { Destroy(); }

  // May be called again, for instance after a change of size: the context, and with it the
  // buffers, textures and programs, stays. A later call may name the same window or none. False
  // leaves the reason in error.
  bool Create(const BackendConfig& config) override {
    if (!context) {
      if (!OpenContext(config)) return false;
      // The offscreen driver's surface keeps the size the window had here.
      surfaceWidth = std::max(config.width, 1);
      surfaceHeight = std::max(config.height, 1);
    } else if (config.window && config.window != window) {
      error = "the OpenGL back end cannot move to another window";
      return false;
    }
    Current();
    SDL_GL_SetSwapInterval(config.vsync ? 1 : 0);
    backWidth = config.width;
    backHeight = config.height;
    if (ownWindow && !ResizeOwnWindow()) return false;
    // This has to happen before BindTarget, which takes the framebuffer to draw into from standIn.
    // ResizeOwnWindow comes earlier still, as it may move the context to a new window.
    MakeStandInBackBuffer();
    renderTarget = nullptr;
    // No framebuffer has this number, so BindTarget really binds.
    boundTarget = ~0u;
    BindTarget();
    viewport = {0, 0, backWidth, backHeight, 0, 1};
    // GL's present state is treated as unknown: the groups are marked, and the two caches below
    // forget what was set, so that the next draw sets its states and textures again.
    dirty = kDirtyAll;
    appliedFixed = {};
    boundTextures = {};
    return true;
  }
  const std::string& ErrorText() const override { return error; }
  std::string_view Name() const override { return "gl"; }
  int MaxTextureSize() const override { return maxTextureSize; }
  int VertexShaderVersion() const override { return 11; }

  std::unique_ptr<GpuBuffer> CreateVertexBuffer(size_t size, BufferUsage usage) override {
    if (!Current() || size == 0) return nullptr;
    return std::make_unique<GlBuffer>(life, GL_ARRAY_BUFFER, size, usage);
  }
  std::unique_ptr<GpuBuffer> CreateIndexBuffer(size_t size, BufferUsage usage) override {
    if (!Current() || size == 0) return nullptr;
    return std::make_unique<GlBuffer>(life, GL_ELEMENT_ARRAY_BUFFER, size, usage);
  }
  std::unique_ptr<GpuTexture> CreateTexture(int width, int height, int levels,
                                            TextureFormat format, bool target) override {
    if (!Current() || width <= 0 || height <= 0 || width > maxTextureSize ||
        height > maxTextureSize) {
      return nullptr;
    }
    // A level count of zero, below zero or beyond the full chain gives the full chain. A render
    // target has a single level, as its framebuffer draws into level 0 and nothing would fill the
    // others.
    int full = FullMipLevels(width, height);
    if (levels <= 0 || levels > full) levels = full;
    if (target) levels = 1;
    auto texture = std::make_unique<GlTexture>(life, width, height, levels, format, target);
    boundTarget = ~0u;  // the texture's FBO setup changed the binding
    BindTarget();
    return texture;
  }
  std::unique_ptr<GpuVertexShader> CreateVertexShader(std::span<const VertexElement> declaration,
                                                      std::string_view glsl) override {
    if (!Current()) return nullptr;
    // Compiling happens here, linking at the first draw that needs the shader, since the fragment
    // half depends on the states of that moment. On failure the compiler's text is in error.
    GLuint shader = Compile(GL_VERTEX_SHADER, std::string(glsl));
    if (!shader) return nullptr;
    return std::make_unique<GlVertexShader>(
        life, ++shaderIds, shader, std::vector<VertexElement>(declaration.begin(), declaration.end()));
  }

  void SetRenderTarget(GpuTexture* target) override {
    // A texture that was not made as a render target counts as null, which leads back to the
    // window.
    renderTarget = (target && target->IsRenderTarget()) ? target : nullptr;
    if (Current()) BindTarget();
    int w = renderTarget ? renderTarget->Width() : backWidth;
    int h = renderTarget ? renderTarget->Height() : backHeight;
    // The viewport now covers the new target, so a smaller one has to be set after this call.
    SetViewport({0, 0, w, h, 0, 1});
  }

  void Clear(uint32_t flags, PackedColor color, float z, uint32_t stencil) override {
    if (!Current()) return;
    // A clear can come before the first draw on a new target, so the target and viewport are
    // applied here and not left to Prepare.
    BindTarget();
    ApplyViewport();
    GLbitfield mask = 0;
    // glClear ignores the viewport, so the scissor rectangle limits it to the viewport's area.
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport.x, GlViewportY(), viewport.width, viewport.height);
    if (flags & kClearTarget) {
      ColorF c = Unpack(color);
      glClearColor(c.r, c.g, c.b, c.a);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kClearZBuffer) {
      glClearDepth(z);
      // glClear respects the depth mask: with depth writes off, the depth buffer would stay as it
      // was.
      glDepthMask(GL_TRUE);
      appliedFixed.zWrite = 2;  // forces the next draw to set it again
      dirty |= kDirtyFixed;
      mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & kClearStencil) {
      glClearStencil(static_cast<GLint>(stencil));
      mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
    // The test must be off again: the draws do not set it, and the clear in the GlTexture
    // constructor counts on it being off.
    glDisable(GL_SCISSOR_TEST);
    // Clears of the window are recorded; one that touches just the stencil buffer is left out.
    // mode keeps its 0, and clearMask tells which of the stored values count.
    if (recordingFrame && !renderTarget && (mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT))) {
      RecordedDraw& clear = record.draws.emplace_back();
      clear.clearMask = mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      ColorF c = Unpack(color);
      clear.clearColor[0] = c.r, clear.clearColor[1] = c.g, clear.clearColor[2] = c.b,
      clear.clearColor[3] = c.a;
      clear.clearDepth = z;
    }
  }

  // Draws that would read past the vertices or indices they were given are
  // dropped, as a bad mesh file must not make the GPU read beyond a buffer.
  void DrawPrimitive(PrimitiveType type, int startVertex, int count) override {
    // The sum is made in 64 bits so that a large start cannot overflow. Ten triangles of a list
    // from vertex 30 need 30 + 30 = 60 vertices; a stream with 59 drops the draw.
    int64_t needed = static_cast<int64_t>(startVertex) + VerticesForPrimitives(type, count);
    // Prepare stands last because it uses up the dirty marks and counts the draw; a draw refused
    // earlier leaves both alone.
    if (startVertex < 0 || needed > VerticesAvailable() || !Prepare(count)) return;
    // Must follow Prepare, which drops a remembered vertex array object after the streams have
    // changed.
    BindStreamArrays();
    if (recordingFrame) RecordDraw(GlPrimitive(type), startVertex, VerticesForPrimitives(type, count), {});
    glDrawArrays(GlPrimitive(type), startVertex, VerticesForPrimitives(type, count));
  }
  void DrawIndexedPrimitive(PrimitiveType type, int, int, int startIndex, int count) override {
    if (!indices || startIndex < 0) return;
    auto* ib = static_cast<GlBuffer*>(indices);
    // Indices have 16 bits, hence the doubling below. The largest index of the whole buffer is
    // compared, not just that of the range drawn: if 500 occurs in it, the stream must hold at
    // least 501 vertices. The three unnamed integers are not used.
    int64_t end = static_cast<int64_t>(startIndex) + VerticesForPrimitives(type, count);
    if (end * 2 > static_cast<int64_t>(ib->Size()) || ib->MaxIndex() >= VerticesAvailable() ||
        !Prepare(count)) {
      return;
    }
    // The vertex arrays are bound first, as the index buffer becomes part of whichever vertex
    // array object is bound.
    BindElements(*BindStreamArrays(), ib->Id(), ib->Serial());
    if (recordingFrame) RecordIndexedDraw(GlPrimitive(type), startIndex, VerticesForPrimitives(type, count));
    glDrawElements(GlPrimitive(type), VerticesForPrimitives(type, count), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * 2));
  }
  void DrawPrimitiveUp(PrimitiveType type, int count, const void* vertices, int stride) override {
    // Stream 0 is empty after this call, as with Direct3D's draws from memory, so a later buffered
    // draw needs its stream set again. This holds even when the draw itself is refused.
    streams[0] = {};
    // Prepare also makes the context current, so it has to run before Stream makes its first GL
    // call.
    if (!vertices || stride <= 0 || !Prepare(count)) return;
    size_t bytes = static_cast<size_t>(VerticesForPrimitives(type, count)) * stride;
    GLint first = Stream(vertices, bytes, stride);
    BindUpArrays(stride);
    if (recordingFrame) RecordDraw(GlPrimitive(type), first, VerticesForPrimitives(type, count), {});
    glDrawArrays(GlPrimitive(type), first, VerticesForPrimitives(type, count));
  }
  void DrawIndexedPrimitiveUp(PrimitiveType type, int minIndex, int vertexCount, int count,
                              const uint16_t* index, const void* vertices, int stride) override {
    streams[0] = {};
    if (!vertices || !index || stride <= 0 || minIndex < 0 || vertexCount <= 0) return;
    const int n = VerticesForPrimitives(type, count);
    // The indices are checked before Prepare, so a refused draw changes no GL state. With minIndex
    // 4 and vertexCount 8, an index of 12 or more drops the draw.
    for (int i = 0; i < n; ++i) {
      if (index[i] >= minIndex + vertexCount) return;
    }
    if (!Prepare(count)) return;
    // Indices count from the start of the caller's array, so the copy begins there and not at
    // minIndex: in the example above, 12 vertices are copied.
    size_t vbytes = static_cast<size_t>(minIndex + vertexCount) * stride;
    GLint first = Stream(vertices, vbytes, stride);
    // glBufferData below works on the index buffer of the bound vertex array object, so that
    // object and upIndexBuffer have to be bound by now.
    BindElements(*BindUpArrays(stride), upIndexBuffer, 0);
    size_t ibytes = static_cast<size_t>(VerticesForPrimitives(type, count)) * 2;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(ibytes), index, GL_STREAM_DRAW);
    if (recordingFrame) {
      // These indices already count from first, which is what RecordDraw expects, so they go in
      // unchanged.
      RecordDraw(GlPrimitive(type), first, minIndex + vertexCount,
                 std::vector<uint32_t>(index, index + VerticesForPrimitives(type, count)));
    }
    // GL adds the base vertex to the indices: if the copy starts at vertex 200 of the streaming
    // buffer, index 3 fetches vertex 203.
    glDrawElementsBaseVertex(GlPrimitive(type), VerticesForPrimitives(type, count),
                             GL_UNSIGNED_SHORT, nullptr, first);
  }

  void Present() override {
    if (!Current()) return;
    // A recording spans the draws between two calls of Present, so it is written before anything
    // of the next frame begins.
    if (recordingFrame) WriteRecord();
    ++stats.presents;
    // A window on the offscreen driver swaps nothing and so never waits:
    // without the flush the next frame's clear lets the driver drop this
    // one's unfinished work, and without the wait for the frame before last
    // the driver queues frame after frame (and their memory).
    GLsync& previous = frameFences[frameFence];
    if (previous) {
      // The wait ends after a second at the latest, and the frame goes on either way.
      glClientWaitSync(previous, GL_SYNC_FLUSH_COMMANDS_BIT, kFrameWaitNs);
      glDeleteSync(previous);
    }
    previous = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    frameFence ^= 1;
    if (standIn.fbo) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, standIn.fbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, backWidth, backHeight, 0, 0, surfaceWidth, surfaceHeight,
                        GL_COLOR_BUFFER_BIT, GL_LINEAR);
      boundTarget = ~0u;
    }
    glFlush();
    SDL_GL_SwapWindow(window);
    // This runs after the swap, so the recording holds a whole frame. With recordAfter 10 it
    // covers the draws between the tenth and the eleventh Present. WriteRecord clears the path, so
    // one request gives one recording.
    if (!recordPath.empty() && stats.presents >= recordAfter) {
      recordingFrame = true;
      record = {backWidth, backHeight, {}, {}};
    }
  }

  bool RecordFrame(std::string path, uint64_t afterPresents) override {
    // Only notes the request, and an empty path asks for nothing. Whether the file can be written
    // shows up much later, in WriteRecord, which reports on stderr and not through this result.
    recordPath = std::move(path);
    recordAfter = afterPresents;
    return true;
  }

  bool CaptureBackBuffer(Image& out) override {
    if (!Current()) return false;
    out.width = backWidth;
    out.height = backHeight;
    const size_t rowBytes = static_cast<size_t>(backWidth) * 4;
    out.pixels.resize(rowBytes * backHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, standIn.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, backWidth, backHeight, GL_BGRA, GL_UNSIGNED_BYTE, out.pixels.data());
    // The window keeps its bottom row first.
    for (int y = 0; y < backHeight / 2; ++y) {
      std::swap_ranges(out.pixels.begin() + static_cast<ptrdiff_t>(rowBytes * y),
                       out.pixels.begin() + static_cast<ptrdiff_t>(rowBytes * (y + 1)),
                       out.pixels.begin() + static_cast<ptrdiff_t>(rowBytes * (backHeight - 1 - y)));
    }
    // Alpha is the fourth byte of a BGRA pixel. The back buffer's alpha is whatever blending left
    // there, so the picture is made opaque.
    for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 0xFF;
    boundTarget = ~0u;
    BindTarget();
    return true;
  }

 private:
  void Forget(const GpuTexture* texture) override {
    RenderBackend::Forget(texture);
    // GL unbinds a deleted texture, and its name may come back for another.
    GLuint id = static_cast<const GlTexture*>(texture)->Id();
    // If texture 7 were deleted and a new one got the name 7, BindTextures would take the stage
    // for already bound and the draw would sample nothing of it.
    for (GLuint& bound : boundTextures) {
      if (bound == id) bound = 0;
    }
  }

  void Forget(const GpuVertexShader* shader) override {
    RenderBackend::Forget(shader);
    // The programs linked with it would otherwise stay until the context goes:
    // every map load makes a new water shader.
    const uint32_t id = static_cast<const GlVertexShader*>(shader)->id;
    for (auto it = programs.begin(); it != programs.end();) {
      if (it->first.vertexShaderId != id) {
        ++it;
        continue;
      }
      // Both caches are cleared before the erase. currentProgram would point into a freed map
      // entry, and a later program given the same GL name would be taken for the one in use, so
      // glUseProgram would be skipped.
      if (currentProgram == &it->second) currentProgram = nullptr;
      if (usedProgram == it->second.id) usedProgram = 0;
      glDeleteProgram(it->second.id);
      if (it->second.capture) glDeleteProgram(it->second.capture->id);
      it = programs.erase(it);
    }
  }

  // --- Frame recording ---

  void RecordIndexedDraw(GLenum mode, int startIndex, int indexCount) {
    // Reads the index range from the buffer that BindElements has just put into the bound vertex
    // array object.
    std::vector<uint16_t> read(static_cast<size_t>(indexCount));
    glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(startIndex) * 2,
                       static_cast<GLsizeiptr>(read.size() * 2), read.data());
    uint32_t most = 0;
    for (uint16_t i : read) most = std::max<uint32_t>(most, i);
    // Capturing from vertex 0 up to the largest index lets the indices stay as they are: 5, 6 and
    // 7 capture eight vertices, of which the first five go unused.
    RecordDraw(mode, 0, static_cast<GLsizei>(most + 1),
               std::vector<uint32_t>(read.begin(), read.end()));
  }

  // Runs vertices [first, first + count) of the bound arrays through the
  // current program's capture twin and keeps them, with the indices (counted
  // from first) and the states the draw is made with.
  void RecordDraw(GLenum mode, GLint first, GLsizei count, std::vector<uint32_t> drawIndices) {
    // Draws into a texture are left out. Their result still reaches the record, through the texels
    // that RecordTexture reads back when a window draw uses the texture.
    if (renderTarget || count <= 0) return;
    Program& drawn = *currentProgram;
    const GlProgramKey& key = drawn.key;
    // The twin is linked at the first recorded draw of a program and then kept with it. If it
    // cannot be linked, the draw is missing from the record but still reaches the screen.
    if (!drawn.capture) {
      auto coord = [&](int st) {
        // A vertex shader writes its coordinates by set, the fixed-function one by stage. If stage
        // 1 reads set 0, the capture takes vsT0 under a vertex shader and vsT1 otherwise.
        return "vsT" + std::to_string(key.vertexShaderId ? key.stages[st].coordSet : st);
      };
      // The order of these names is the order of the floats in a recorded vertex, and together
      // they must fill kRecordedVertexFloats.
      drawn.capture = LinkProgram(drawn.vertexShader, drawn.fragmentShader, drawn.programmable,
                                  {"gl_Position", "vsD0", coord(0), coord(1), "vsFog"});
      if (!drawn.capture) return;
    }
    Program& capture = *drawn.capture;
    // glUniform calls act on the program in use, so the twin is put in use before its uniforms go
    // up. It has serials of its own and so receives what it has missed, however long it was idle.
    glUseProgram(capture.id);
    UploadUniforms(capture);
    // 100 vertices make 1700 floats, or 6800 bytes.
    const size_t floats = static_cast<size_t>(count) * kRecordedVertexFloats;
    if (!captureBuffer) glGenBuffers(1, &captureBuffer);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, captureBuffer);
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLsizeiptr>(floats * 4), nullptr,
                 GL_STREAM_READ);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, captureBuffer);
    // Nothing may reach the framebuffer here, as the real draw follows; the vertex stage runs and
    // its output stops there.
    glEnable(GL_RASTERIZER_DISCARD);
    // Points write each vertex once and in order. Fed as a triangle strip, the shared vertices
    // would be written again for each triangle.
    glBeginTransformFeedback(GL_POINTS);
    glDrawArrays(GL_POINTS, first, count);
    glEndTransformFeedback();
    glDisable(GL_RASTERIZER_DISCARD);
    RecordedDraw& d = record.draws.emplace_back();
    d.vertices.resize(floats);
    glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, static_cast<GLsizeiptr>(floats * 4),
                       d.vertices.data());
    // The caller's draw comes next and needs the original program back.
    glUseProgram(drawn.id);
    usedProgram = drawn.id;
    d.indices = std::move(drawIndices);
    d.mode = mode;
    // The values come from appliedFixed, which Prepare has just brought up to date, because that
    // is what GL will use in the draw.
    d.depthTest = appliedFixed.zEnable;
    d.depthWrite = appliedFixed.zWrite;
    d.depthFunc = GlCompare(appliedFixed.zFunc);
    d.blend = appliedFixed.blend;
    d.blendSrc = GlBlend(appliedFixed.src);
    d.blendDst = GlBlend(appliedFixed.dst);
    d.blendEquation = GlBlendOp(appliedFixed.op);
    switch (static_cast<CullMode>(appliedFixed.cull)) {
      case CullMode::Clockwise: d.cullFace = GL_FRONT; break;
      case CullMode::CounterClockwise: d.cullFace = GL_BACK; break;
      default: d.cullFace = 0; break;
    }
    // Recorded draws go to the window, for which BindTarget sets this winding.
    d.frontFace = GL_CW;
    d.polygonMode = appliedFixed.fill == static_cast<uint32_t>(FillMode::Wireframe) ? GL_LINE
                    : appliedFixed.fill == static_cast<uint32_t>(FillMode::Point)   ? GL_POINT
                                                                                    : GL_FILL;
    d.alphaTest = key.alphaTest ? key.alphaFunc : 0;
    d.alphaRef = static_cast<float>(GetRenderState(RenderState::AlphaRef) & 0xFF);
    d.fog = key.fog;
    ColorF fog = Unpack(GetRenderState(RenderState::FogColor));
    d.fogColor[0] = fog.r, d.fogColor[1] = fog.g, d.fogColor[2] = fog.b, d.fogColor[3] = fog.a;
    for (int st = 0; st < kRecordedStages; ++st) {
      const auto* t = static_cast<const GlTexture*>(textures[st]);
      // A stage whose texture the program does not read keeps the -1 it was made with.
      if (!t || !key.stages[st].colorOp || !key.stages[st].textureBound) continue;
      d.texture[st] = RecordTexture(*t);
      const std::array<GLenum, 4> p = SamplerParameters(st, *t);
      std::copy(p.begin(), p.end(), d.sampler[st]);
    }
  }

  // The texture's place in the record, read back whole the first time.
  int32_t RecordTexture(const GlTexture& t) {
    // The size is taken before the new entry is added, so it is that entry's place. A texture used
    // by a hundred draws is read back once and shared by its number.
    auto [it, added] = recordedTextures.try_emplace(t.Id(), static_cast<int32_t>(record.textures.size()));
    if (!added) return it->second;
    RecordedTexture& r = record.textures.emplace_back();
    r.width = t.Width(0);
    r.height = t.Height(0);
    r.levels = t.Levels();
    r.texels.resize(RecordedTexelBytes(r.width, r.height, r.levels));
    glActiveTexture(kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, t.Id());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    size_t at = 0;
    for (int level = 0; level < r.levels; ++level) {
      // Bytes are asked for whatever the texture's own format is, so a 16-bit texture is widened
      // to four bytes a texel. RecordedTexelBytes counts the same way, which keeps the running
      // offset inside the array.
      glGetTexImage(GL_TEXTURE_2D, level, GL_BGRA, GL_UNSIGNED_BYTE, r.texels.data() + at);
      at += static_cast<size_t>(t.Width(level)) * t.Height(level) * 4;
    }
    return it->second;
  }

  void WriteRecord() {
    recordingFrame = false;
    const std::string bytes = EncodeRecordedFrame(record);
    std::ofstream out(recordPath, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A path that could not be opened also ends up here, since writing to a stream that failed to
    // open leaves it failed.
    if (!out) std::fprintf(stderr, "cannot write the recorded frame to %s\n", recordPath.c_str());
    recordPath.clear();
    record = {};
    // The map's numbers point into the record just dropped; the next recording starts its own.
    recordedTextures.clear();
  }

  // Another context (the launcher's, say) may have been made current since.
  bool Current() {
    // False before Create has made a context and after Destroy. Asking SDL first spares a switch
    // when the context is already the current one.
    if (!context) return false;
    if (SDL_GL_GetCurrentContext() != context) SDL_GL_MakeCurrent(window, context);
    return true;
  }

  // Fixed-function GL state as last set, so unchanged states cost nothing.
  struct AppliedState {
    // The on/off fields start at 2, neither 0 nor 1, so their first comparison fails and GL is
    // set. The others hold render state words as stored and are turned into GL values when they
    // change.
    uint32_t zEnable = 2, zWrite = 2, zFunc = 0, blend = 2, src = 0, dst = 0, op = 0, cull = 0,
             fill = 0;
  };

  // Runs at the first Create. Without a window from the caller it makes a hidden one and remembers
  // to destroy it. A failure after SDL's start-up goes through Destroy, which takes back what was
  // made so far; the error text is set before that.
  bool OpenContext(const BackendConfig& config) {
    // Video stays up for the process, as the display-mode queries leave it.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = std::string("SDL video: ") + SDL_GetError();
      return false;
    }
    KeepGlLibraryLoaded();
    window = config.window;
    if (!window) {
      window = MakeOwnWindow(config.width, config.height);
      if (!window) {
        Destroy();
        return false;
      }
      ownWindow = true;
    }
    SetGlWindowAttributes();
    context = SDL_GL_CreateContext(window);
    if (!context) {
      error = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
      Destroy();
      return false;
    }
    SDL_GL_MakeCurrent(window, context);
    if (epoxy_gl_version() < 33) {
      error = "OpenGL 3.3 is not available";
      Destroy();
      return false;
    }
    // From here on, new resources can take a copy of the link. DestroyContext later clears the
    // pointer they share through it.
    life = link;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    glGenBuffers(1, &upBuffer);
    glGenBuffers(1, &upIndexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, upBuffer);
    // The storage must match the starting value of upCapacity, as Stream writes into it without
    // allocating when the vertices fit.
    glBufferData(GL_ARRAY_BUFFER, kUpBufferSize, nullptr, GL_STREAM_DRAW);
    return true;
  }

  // A window of the app resized on a driver whose surface stays as it was
  // (offscreen): the frame is drawn at its size into a stand-in, kept the
  // window's way up, and scaled into the surface when presented.
  void MakeStandInBackBuffer() {
    standIn.Release();
    const char* driver = SDL_GetCurrentVideoDriver();
    if (ownWindow || !driver || std::string_view(driver) != "offscreen" ||
        (backWidth == surfaceWidth && backHeight == surfaceHeight)) {
      return;
    }
    glGenFramebuffers(1, &standIn.fbo);
    glGenRenderbuffers(2, standIn.buffers);
    glBindRenderbuffer(GL_RENDERBUFFER, standIn.buffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, backWidth, backHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, standIn.buffers[1]);
    // The same depth and stencil bits that SetGlWindowAttributes asks of a window.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, backWidth, backHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, standIn.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, standIn.buffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              standIn.buffers[1]);
  }

  SDL_Window* MakeOwnWindow(int width, int height) {
    // SDL picks the window's pixel format from these attributes as it creates the window, so they
    // come first.
    SetGlWindowAttributes();
    SDL_Window* made = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        std::max(width, 1), std::max(height, 1),
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!made) error = std::string("window: ") + SDL_GetError();
    return made;
  }

  // The back buffer is the window's own, and not every video driver resizes a
  // hidden window's surface: a window of ours is made again at the new size.
  bool ResizeOwnWindow() {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w == std::max(backWidth, 1) && h == std::max(backHeight, 1)) return true;
    // The new window is made before the old one goes, so a failure leaves the back end with the
    // window it had. The context moves over with its buffers, textures and programs.
    SDL_Window* resized = MakeOwnWindow(backWidth, backHeight);
    if (!resized) return false;
    SDL_GL_MakeCurrent(resized, context);
    SDL_DestroyWindow(window);
    window = resized;
    return true;
  }

  void Destroy() {
    // The context goes before its window. The app's window is let go but not destroyed. The fields
    // are reset, so a second call, such as the one from the destructor, finds nothing to do.
    if (context) DestroyContext();
    if (ownWindow && window) SDL_DestroyWindow(window);
    window = nullptr;
    ownWindow = false;
  }

  void DestroyContext() {
    for (auto& [key, program] : programs) {
      glDeleteProgram(program.id);
      if (program.capture) glDeleteProgram(program.capture->id);
    }
    for (auto& [key, shader] : fragmentShaders) glDeleteShader(shader);
    for (auto& [key, shader] : fixedVertexShaders) glDeleteShader(shader);
    programs.clear();
    fragmentShaders.clear();
    fixedVertexShaders.clear();
    glDeleteBuffers(1, &upBuffer);
    glDeleteBuffers(1, &upIndexBuffer);
    if (captureBuffer) glDeleteBuffers(1, &captureBuffer);
    standIn.Release();
    for (GLsync& fence : frameFences) {
      if (fence) glDeleteSync(fence);
      fence = nullptr;
    }
    // upVaos is a member, and its destructor runs when the context is long gone, so its objects
    // are deleted here and the list is emptied.
    for (const Vao& v : upVaos.vaos) glDeleteVertexArrays(1, &v.id);
    upVaos.vaos.clear();
    // Buffers, textures and shaders that live on see the null pointer in their destructors and
    // leave GL alone; their GL objects go with the context.
    link->backend = nullptr;
    SDL_GL_DeleteContext(context);
    context = nullptr;
  }

  void BindTarget() {
    GLuint fbo = renderTarget ? static_cast<GlTexture*>(renderTarget)->Fbo() : standIn.fbo;
    // Returning early leaves winding and viewport alone, which is right as both depend on which
    // target is bound.
    if (fbo == boundTarget) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    boundTarget = fbo;
    // A face that runs clockwise on the screen runs clockwise in the window's
    // coordinates, and the other way round in a flipped target.
    glFrontFace(Flipped() ? GL_CCW : GL_CW);
    // The viewport's lower edge and the vertical flip in the shaders depend on the target. Prepare
    // reads the marks after calling this, so the same draw already takes the new values.
    dirty |= kDirtyViewport;
  }

  // Render targets are drawn upside down so that they keep their top row
  // first, as Direct3D's do; the window's framebuffer keeps its bottom row first.
  bool Flipped() const { return renderTarget != nullptr; }

  // The viewport's lower edge in GL's window coordinates.
  int GlViewportY() const {
    // Viewports count from the top, GL from the bottom: in a window 600 high, a viewport at 100
    // with height 200 has its lower edge at 600 - 100 - 200 = 300. A flipped target needs no
    // change.
    return Flipped() ? viewport.y : backHeight - viewport.y - viewport.height;
  }

  void ApplyViewport() {
    // GL refuses a negative size and would keep the viewport it had.
    glViewport(viewport.x, GlViewportY(), std::max(viewport.width, 0),
               std::max(viewport.height, 0));
  }

  GLuint Compile(GLenum type, const std::string& source) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      // One byte is held back and the array starts zeroed, so the log ends in a zero even if it is
      // cut off.
      char log[2048] = {};
      glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
      error = std::string("shader compilation failed: ") + log;
      glDeleteShader(shader);
      return 0;
    }
    return shader;
  }

  GlProgramKey MakeKey() const {
    // Gathers the states that change a shader's text. Colours, matrices, the alpha reference and
    // fog distances are left out, as they go up as uniforms; in the key, each new value would cost
    // another program.
    GlProgramKey key;
    auto rs = [this](RenderState s) { return GetRenderState(s); };
    auto* shader = static_cast<GlVertexShader*>(vertexShader);
    key.vertexShaderId = shader ? shader->id : 0;
    // With a vertex shader, format and lights keep their zeros, so changing them then does not
    // split one program into several.
    if (!shader) {
      key.fvf = fvf;
      key.lighting = rs(RenderState::Lighting) ? 1 : 0;
      if (key.lighting) {
        for (int i = 0; i < kMaxLights; ++i) {
          if (!lightEnabled[i]) continue;
          // One bit per light: lights 0 and 2 give 5. pointLights marks those that have a
          // position, which here is every type but the directional one.
          key.lightsEnabled |= static_cast<uint8_t>(1 << i);
          if (lights[i].type != LightType::Directional) key.pointLights |= static_cast<uint8_t>(1 << i);
        }
      }
    }
    key.specular = rs(RenderState::SpecularEnable) ? 1 : 0;
    key.fog = rs(RenderState::FogEnable) ? 1 : 0;
    key.alphaTest = rs(RenderState::AlphaTestEnable) ? 1 : 0;
    // The comparison counts only while the test is on; a leftover value would otherwise make a
    // second, equal program.
    key.alphaFunc = key.alphaTest ? static_cast<uint8_t>(rs(RenderState::AlphaFunc)) : 0;
    for (int st = 0; st < kMaxTextureStages; ++st) {
      const auto& s = stageStates[st];
      auto get = [&s](StageState x) { return s[static_cast<size_t>(x)]; };
      uint32_t colorOp = get(StageState::ColorOp);
      // The first disabled stage ends the chain. Later stages stay zero in the key, whatever
      // states they hold.
      if (colorOp == static_cast<uint32_t>(TextureOp::Disable) || colorOp == 0) break;
      GlStageKey& k = key.stages[st];
      k.colorOp = static_cast<uint8_t>(colorOp);
      k.colorArg1 = static_cast<uint8_t>(get(StageState::ColorArg1));
      k.colorArg2 = static_cast<uint8_t>(get(StageState::ColorArg2));
      k.alphaOp = static_cast<uint8_t>(get(StageState::AlphaOp));
      k.alphaArg1 = static_cast<uint8_t>(get(StageState::AlphaArg1));
      k.alphaArg2 = static_cast<uint8_t>(get(StageState::AlphaArg2));
      k.textureBound = textures[st] ? 1 : 0;
      uint32_t index = get(StageState::TexCoordIndex);
      // The low three bits are the number of the coordinate set; the bits above carry flags such
      // as the camera-space normal.
      k.coordSet = static_cast<uint8_t>(index & 7);
      k.cameraNormal = (index & kTexCoordCameraSpaceNormal) ? 1 : 0;
      k.transformCount = shader ? 0 : static_cast<uint8_t>(get(StageState::TextureTransformFlags) & 7);
    }
    return key;
  }

  Program* FindProgram() {
    GlProgramKey key = MakeKey();
    // Three caches work together: whole programs by the full key, and vertex and fragment shaders
    // by keys stripped of what does not concern them. A new mix of known halves then costs a link
    // but no compilation. Null means a shader or link failed, with the reason in error.
    auto it = programs.find(key);
    if (it != programs.end()) return &it->second;
    auto* shader = static_cast<GlVertexShader*>(vertexShader);
    GLuint vs = 0;
    if (shader) {
      vs = shader->object;
    } else {
      GlProgramKey vsKey = key;
      // The fragment side does not shape the vertex shader beyond coordinates.
      for (auto& s : vsKey.stages) {
        s.colorArg1 = s.colorArg2 = s.alphaOp = s.alphaArg1 = s.alphaArg2 = s.textureBound = 0;
        // Any operation counts as 1, a stage in use: a stage that multiplies and one that adds
        // share the vertex shader.
        if (s.colorOp) s.colorOp = 1;
      }
      vsKey.alphaTest = vsKey.alphaFunc = 0;
      auto vit = fixedVertexShaders.find(vsKey);
      if (vit == fixedVertexShaders.end()) {
        // The text is made from the full key but filed under the stripped one. The generator may
        // therefore depend only on what vsKey keeps, or two states would share a wrong shader.
        GLuint compiled = Compile(GL_VERTEX_SHADER, GenerateFixedVertexShader(key));
        if (!compiled) return nullptr;
        vit = fixedVertexShaders.emplace(vsKey, compiled).first;
      }
      vs = vit->second;
    }
    GlProgramKey fsKey = key;
    fsKey.fvf = 0;
    fsKey.lighting = fsKey.lightsEnabled = fsKey.pointLights = 0;
    // The fragment side needs to know that there is a vertex shader, not which: shaders 3 and 8
    // both become 1 and share their fragment shaders.
    fsKey.vertexShaderId = key.vertexShaderId ? 1 : 0;
    for (auto& s : fsKey.stages) s.transformCount = s.cameraNormal = 0;
    if (!key.vertexShaderId) {
      // The fixed-function outputs are numbered by stage, so the set a stage reads makes no
      // difference to the fragment shader.
      for (auto& s : fsKey.stages) s.coordSet = 0;
    }
    auto fit = fragmentShaders.find(fsKey);
    if (fit == fragmentShaders.end()) {
      GLuint compiled = Compile(GL_FRAGMENT_SHADER, GenerateFragmentShader(fsKey));
      if (!compiled) return nullptr;
      fit = fragmentShaders.emplace(fsKey, compiled).first;
    }
    std::unique_ptr<Program> p = LinkProgram(vs, fit->second, shader != nullptr, {});
    if (!p) return nullptr;
    p->key = key;
    // The map keeps its entries in place when others are added, so this pointer stays good until
    // Forget erases the entry or the context goes.
    return &programs.emplace(key, std::move(*p)).first->second;
  }

  // The program of two shaders, with its uniform locations; with varyings,
  // linked to write them to a transform feedback buffer.
  std::unique_ptr<Program> LinkProgram(GLuint vs, GLuint fs, bool programmable,
                                       const std::vector<std::string>& varyings) {
    GLuint id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    if (!varyings.empty()) {
      std::vector<const char*> names;
      for (const std::string& v : varyings) names.push_back(v.c_str());
      // GL takes the list of varyings into account at link time, so it has to be given before
      // glLinkProgram.
      glTransformFeedbackVaryings(id, static_cast<GLsizei>(names.size()), names.data(),
                                  GL_INTERLEAVED_ATTRIBS);
    }
    glLinkProgram(id);
    ++stats.programCompilations;
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    // The linked program keeps its own code. Once detached, the shaders can be linked into further
    // programs, and deleting one frees it at once.
    glDetachShader(id, vs);
    glDetachShader(id, fs);
    if (!ok) {
      char log[2048] = {};
      glGetProgramInfoLog(id, sizeof log - 1, nullptr, log);
      error = std::string("program link failed: ") + log;
      glDeleteProgram(id);
      return nullptr;
    }
    auto made = std::make_unique<Program>();
    Program& p = *made;
    p.id = id;
    p.programmable = programmable;
    p.vertexShader = vs;
    p.fragmentShader = fs;
    // GL answers -1 for a name the linker dropped as unused, and UploadUniforms skips those.
    auto loc = [id](const char* name) { return glGetUniformLocation(id, name); };
    p.worldView = loc("uWorldView");
    p.proj = loc("uProj");
    p.normalMatrix = loc("uNormalMatrix");
    p.posFix = loc("uPosFix");
    p.viewport = loc("uViewport");
    p.fog = loc("uFog");
    p.texMatrix = loc("uTexMatrix");
    p.matDiffuse = loc("uMatDiffuse");
    p.matAmbient = loc("uMatAmbient");
    p.matSpecular = loc("uMatSpecular");
    p.matEmissive = loc("uMatEmissive");
    p.matPower = loc("uMatPower");
    p.ambient = loc("uAmbient");
    p.lightDiffuse = loc("uLightDiffuse");
    p.lightSpecular = loc("uLightSpecular");
    p.lightAmbient = loc("uLightAmbient");
    p.lightPos = loc("uLightPos");
    p.lightAtten = loc("uLightAtten");
    p.tfactor = loc("uTFactor");
    p.fogColor = loc("uFogColor");
    p.alphaRef = loc("uAlphaRef");
    p.constants = loc("c");
    // glUniform1i sets the program in use, so it is put in use here. The sampler numbers are sent
    // this once: uTex0 reads unit 0, uTex1 unit 1, the units BindTextures binds to.
    glUseProgram(id);
    for (int i = 0; i < kMaxTextureStages; ++i) {
      std::string name = "uTex" + std::to_string(i);
      glUniform1i(loc(name.c_str()), i);
    }
    usedProgram = id;
    return made;
  }

  // Turns the changed groups into serial numbers that each program compares.
  void AdvanceSerials(uint32_t changed) {
    // A change raises its group's number, and a program compares that with its own when it is next
    // used. A program left idle through fifty changes then catches up with a single upload.
    if (changed & (kDirtyWorld | kDirtyView)) {
      ++transformSerial;
      // Vertices are row vectors here, so the world matrix is applied first and stands on the
      // left.
      worldView = transforms[static_cast<size_t>(TransformType::World)] *
                  transforms[static_cast<size_t>(TransformType::View)];
      Mat4 inverse;
      // The transposed inverse keeps normals at right angles to a surface scaled unevenly. A
      // matrix without an inverse, say one scaled to zero along an axis, is used as it stands.
      normalMatrix = Inverse(worldView, inverse) ? Transpose(inverse) : worldView;
    }
    if (changed & kDirtyProjection) ++projectionSerial;
    // Lights live in view space: once per view, not per object.
    if (changed & (kDirtyLights | kDirtyView)) {
      ++lightSerial;
      const Mat4& view = transforms[static_cast<size_t>(TransformType::View)];
      for (int i = 0; i < kMaxLights; ++i) {
        const Light& l = lights[i];
        auto put = [](float* dst, ColorF c) { dst[0] = c.r, dst[1] = c.g, dst[2] = c.b, dst[3] = c.a; };
        put(&lightDiffuse[i * 4], l.diffuse);
        put(&lightSpecular[i * 4], l.specular);
        put(&lightAmbient[i * 4], l.ambient);
        // A directional light is stored as the unit vector towards it, hence the minus sign; the
        // others as their position. Both share lightPos, and the pointLights bits in the key tell
        // them apart.
        Vec3 v = l.type == LightType::Directional ? Normalize(-TransformNormal(l.direction, view))
                                                  : TransformCoord(l.position, view);
        lightPos[i * 4] = v.x, lightPos[i * 4 + 1] = v.y, lightPos[i * 4 + 2] = v.z, lightPos[i * 4 + 3] = 1;
        float a0 = l.attenuation0, a1 = l.attenuation1, a2 = l.attenuation2;
        // Three zero factors would make the usual 1 / (a0 + a1 d + a2 d²) divide by zero. They are
        // read as a light that does not fade.
        if (a0 == 0 && a1 == 0 && a2 == 0) a0 = 1;
        lightAtten[i * 4] = a0, lightAtten[i * 4 + 1] = a1, lightAtten[i * 4 + 2] = a2;
        lightAtten[i * 4 + 3] = l.range;
      }
    }
    if (changed & kDirtyMaterial) ++materialSerial;
    if (changed & kDirtyStateUniforms) ++stateSerial;
    if (changed & kDirtyConstants) ++constantSerial;
    if (changed & kDirtyViewport) ++viewportSerial;
  }

  void UploadUniforms(Program& p) {
    auto color = [](GLint loc, ColorF c) {
      if (loc >= 0) glUniform4f(loc, c.r, c.g, c.b, c.a);
    };
    // The program must be in use already. The serial is noted even where a uniform is absent, so
    // the group is not looked at again until it changes.
    if (p.transformSerial != transformSerial) {
      p.transformSerial = transformSerial;
      // GL_FALSE is right although the matrices are laid out for row vectors: GL reads the rows in
      // memory as columns, which is the transposition its column vectors need.
      if (p.worldView >= 0) glUniformMatrix4fv(p.worldView, 1, GL_FALSE, &worldView.m[0][0]);
      if (p.normalMatrix >= 0) glUniformMatrix4fv(p.normalMatrix, 1, GL_FALSE, &normalMatrix.m[0][0]);
    }
    if (p.projectionSerial != projectionSerial) {
      p.projectionSerial = projectionSerial;
      if (p.proj >= 0) {
        glUniformMatrix4fv(p.proj, 1, GL_FALSE,
                           &transforms[static_cast<size_t>(TransformType::Projection)].m[0][0]);
      }
      // The texture matrices have no serial of their own and go up with the projection, so a
      // change to one has to raise kDirtyProjection. They lie one after another from Texture0 and
      // are sent in one call.
      if (p.texMatrix >= 0) {
        glUniformMatrix4fv(p.texMatrix, kMaxTextureStages, GL_FALSE,
                           &transforms[static_cast<size_t>(TransformType::Texture0)].m[0][0]);
      }
    }
    if (p.lightSerial != lightSerial) {
      p.lightSerial = lightSerial;
      if (p.lightDiffuse >= 0) glUniform4fv(p.lightDiffuse, kMaxLights, lightDiffuse);
      if (p.lightSpecular >= 0) glUniform4fv(p.lightSpecular, kMaxLights, lightSpecular);
      if (p.lightAmbient >= 0) glUniform4fv(p.lightAmbient, kMaxLights, lightAmbient);
      if (p.lightPos >= 0) glUniform4fv(p.lightPos, kMaxLights, lightPos);
      if (p.lightAtten >= 0) glUniform4fv(p.lightAtten, kMaxLights, lightAtten);
    }
    if (p.materialSerial != materialSerial) {
      p.materialSerial = materialSerial;
      color(p.matDiffuse, material.diffuse);
      color(p.matAmbient, material.ambient);
      color(p.matSpecular, material.specular);
      color(p.matEmissive, material.emissive);
      if (p.matPower >= 0) glUniform1f(p.matPower, material.power);
    }
    if (p.stateSerial != stateSerial) {
      p.stateSerial = stateSerial;
      color(p.ambient, Unpack(GetRenderState(RenderState::Ambient)));
      color(p.tfactor, Unpack(GetRenderState(RenderState::TextureFactor)));
      color(p.fogColor, Unpack(GetRenderState(RenderState::FogColor)));
      if (p.alphaRef >= 0) {
        glUniform1f(p.alphaRef, static_cast<float>(GetRenderState(RenderState::AlphaRef) & 0xFF));
      }
      if (p.fog >= 0) {
        // The fog distances are floats whose bits are stored in the integer render states.
        float start = BitsFloat(GetRenderState(RenderState::FogStart));
        float end = BitsFloat(GetRenderState(RenderState::FogEnd));
        float range = end - start;
        // Linear fog is (end - d) / (end - start), and the division is done here. From 100 to 300
        // this sends 300 and 0.005; at distance 200 the factor is 100 * 0.005 = 0.5. Equal
        // distances send 0 in place of a division by zero.
        glUniform2f(p.fog, end, range != 0 ? 1.0f / range : 0.0f);
      }
    }
    if (p.viewportSerial != viewportSerial) {
      p.viewportSerial = viewportSerial;
      float w = static_cast<float>(std::max(viewport.width, 1));
      float h = static_cast<float>(std::max(viewport.height, 1));
      // Direct3D's pixel centres and top-left origin on GL's rasteriser: half
      // a pixel right and down, and y turned over in a flipped target. GL
      // fills the pixels whose centres lie on an edge at the window's bottom,
      // Direct3D those at the screen's top: in the window's framebuffer
      // everything also goes up by a 128th of a pixel, so no edge lies on a centre.
      constexpr float kEdgeNudge = 1.0f / 128;
      if (p.posFix >= 0) {
        // Clip space is 2 wide, so half a pixel is 1 / w and a 128th of a pixel is 2 / 128 / h. In
        // a window viewport of 800 by 600, x moves by 0.00125 and y by (0.015625 - 1) / 600, about
        // -0.00164.
        glUniform4f(p.posFix, 1.0f / w, Flipped() ? -1.0f : 1.0f,
                    (Flipped() ? 1.0f : 2 * kEdgeNudge - 1.0f) / h, 0.0f);
      }
      if (p.viewport >= 0) {
        glUniform4f(p.viewport, static_cast<float>(viewport.x), static_cast<float>(viewport.y), w, h);
      }
    }
    if (p.programmable && p.constantSerial != constantSerial && p.constants >= 0) {
      p.constantSerial = constantSerial;
      glUniform4fv(p.constants, kVertexShaderConstants, shaderConstants.data());
    }
  }

  void ApplyFixedState() {
    auto rs = [this](RenderState s) { return GetRenderState(s); };
    // Any nonzero state counts as on and is stored as 1, so a change from 1 to 2 makes no GL call.
    auto toggle = [](GLenum cap, uint32_t on, uint32_t& applied) {
      uint32_t v = on ? 1 : 0;
      if (v == applied) return;
      applied = v;
      if (v) glEnable(cap); else glDisable(cap);
    };
    // A render target has no depth surface: no depth test there.
    toggle(GL_DEPTH_TEST, rs(RenderState::ZEnable) && !renderTarget, appliedFixed.zEnable);
    // Not done with toggle, since GL has a call of its own for the depth mask. Clear sets zWrite
    // to 2 after changing the mask, which makes this comparison fail.
    uint32_t zw = rs(RenderState::ZWriteEnable) ? 1 : 0;
    if (zw != appliedFixed.zWrite) {
      appliedFixed.zWrite = zw;
      glDepthMask(zw ? GL_TRUE : GL_FALSE);
    }
    if (rs(RenderState::ZFunc) != appliedFixed.zFunc) {
      appliedFixed.zFunc = rs(RenderState::ZFunc);
      glDepthFunc(GlCompare(appliedFixed.zFunc));
    }
    toggle(GL_BLEND, rs(RenderState::AlphaBlendEnable), appliedFixed.blend);
    // GL takes both factors in one call, so a change of either sends both.
    if (rs(RenderState::SrcBlend) != appliedFixed.src || rs(RenderState::DestBlend) != appliedFixed.dst) {
      appliedFixed.src = rs(RenderState::SrcBlend);
      appliedFixed.dst = rs(RenderState::DestBlend);
      glBlendFunc(GlBlend(appliedFixed.src), GlBlend(appliedFixed.dst));
    }
    if (rs(RenderState::BlendOp) != appliedFixed.op) {
      appliedFixed.op = rs(RenderState::BlendOp);
      glBlendEquation(GlBlendOp(appliedFixed.op));
    }
    if (rs(RenderState::CullMode) != appliedFixed.cull) {
      appliedFixed.cull = rs(RenderState::CullMode);
      // Clockwise faces are GL's front ones (BindTarget's glFrontFace).
      switch (static_cast<CullMode>(appliedFixed.cull)) {
        case CullMode::Clockwise: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
        case CullMode::CounterClockwise: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
        default: glDisable(GL_CULL_FACE); break;
      }
    }
    if (rs(RenderState::FillMode) != appliedFixed.fill) {
      appliedFixed.fill = rs(RenderState::FillMode);
      GLenum mode = appliedFixed.fill == static_cast<uint32_t>(FillMode::Wireframe) ? GL_LINE
                    : appliedFixed.fill == static_cast<uint32_t>(FillMode::Point)   ? GL_POINT
                                                                                    : GL_FILL;
      // The core profile accepts no other face argument here.
      glPolygonMode(GL_FRONT_AND_BACK, mode);
    }
  }

  // Binds each stage's texture where it changed, and gives a texture the
  // stage's filters and addressing where they differ from its own.
  void BindTextures() {
    for (int st = 0; st < kMaxTextureStages; ++st) {
      auto* t = static_cast<GlTexture*>(textures[st]);
      if (!t) continue;  // the program reads no texture there
      const auto& s = stageStates[st];
      uint32_t minF = s[static_cast<size_t>(StageState::MinFilter)];
      uint32_t magF = s[static_cast<size_t>(StageState::MagFilter)];
      uint32_t mipF = s[static_cast<size_t>(StageState::MipFilter)];
      uint32_t au = s[static_cast<size_t>(StageState::AddressU)];
      uint32_t av = s[static_cast<size_t>(StageState::AddressV)];
      // Two bits for each of the five states. Filters 2, 2 and 1 with both addresses 1 give 2 + 8
      // + 16 + 64 + 256 = 346. Ten bits are used, so the value a new texture starts with is never
      // matched.
      uint32_t sampler = (minF & 3) | ((magF & 3) << 2) | ((mipF & 3) << 4) | ((au & 3) << 6) |
                         ((av & 3) << 8);
      if (boundTextures[st] == t->Id() && sampler == t->appliedSampler) continue;
      // Needed even when the texture itself stays, because glTexParameteri changes the texture
      // bound on the active unit.
      glActiveTexture(GL_TEXTURE0 + st);
      if (boundTextures[st] != t->Id()) {
        glBindTexture(GL_TEXTURE_2D, t->Id());
        boundTextures[st] = t->Id();
      }
      if (sampler == t->appliedSampler) continue;
      // Filters and wrapping are stored in the texture object, not the unit. The note of them
      // therefore sits in the texture and stays true when it moves to another stage.
      t->appliedSampler = sampler;
      const std::array<GLenum, 4> p = SamplerParameters(st, *t);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(p[0]));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(p[1]));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(p[2]));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(p[3]));
    }
  }

  // GL's minification and magnification filters and s and t wrapping for a
  // stage's states over a texture.
  std::array<GLenum, 4> SamplerParameters(int st, const GpuTexture& t) const {
    const auto& s = stageStates[st];
    uint32_t minF = s[static_cast<size_t>(StageState::MinFilter)];
    uint32_t magF = s[static_cast<size_t>(StageState::MagFilter)];
    uint32_t mipF = s[static_cast<size_t>(StageState::MipFilter)];
    bool linMin = minF == static_cast<uint32_t>(TextureFilter::Linear);
    GLenum minFilter;
    // With one level or no mip filter, the plain filters are used. In the other names, the first
    // word filters within a level and the second between levels: linear within and nearest between
    // is GL_LINEAR_MIPMAP_NEAREST.
    if (mipF == static_cast<uint32_t>(TextureFilter::None) || t.Levels() == 1) {
      minFilter = linMin ? GL_LINEAR : GL_NEAREST;
    } else if (mipF == static_cast<uint32_t>(TextureFilter::Linear)) {
      minFilter = linMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    } else {
      minFilter = linMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    }
    auto wrap = [&s](StageState state) -> GLenum {
      uint32_t a = s[static_cast<size_t>(state)];
      // Address modes other than clamp and mirror become repeat.
      return a == static_cast<uint32_t>(TextureAddress::Clamp)    ? GL_CLAMP_TO_EDGE
             : a == static_cast<uint32_t>(TextureAddress::Mirror) ? GL_MIRRORED_REPEAT
                                                                  : GL_REPEAT;
    };
    // BindTextures and RecordDraw both count on this order: minification, magnification, s, t.
    return {minFilter,
            magF == static_cast<uint32_t>(TextureFilter::Linear) ? GLenum(GL_LINEAR) : GLenum(GL_NEAREST),
            wrap(StageState::AddressU), wrap(StageState::AddressV)};
  }

  // Everything a draw needs but the vertex arrays; false when nothing can be
  // drawn. Only the groups that changed since the last draw are looked at.
  bool Prepare(int primitiveCount) {
    if (primitiveCount <= 0 || !Current()) return false;
    // Comes before dirty is read, as binding another target adds the viewport mark.
    BindTarget();
    const uint32_t changed = dirty;
    dirty = 0;
    if (changed & kDirtyViewport) ApplyViewport();
    AdvanceSerials(changed);
    // The program can be missing without a mark, after Forget has deleted the one in use.
    if ((changed & kDirtyProgram) || !currentProgram) currentProgram = FindProgram();
    if (!currentProgram) {
      // The marks go back, so the next draw tries again with the same changes instead of taking
      // them for done.
      dirty = changed;
      return false;
    }
    if (usedProgram != currentProgram->id) {
      glUseProgram(currentProgram->id);
      usedProgram = currentProgram->id;
    }
    // Runs on every draw, even without marks: the program may have changed to one that missed
    // earlier updates.
    UploadUniforms(*currentProgram);
    if (changed & kDirtyFixed) ApplyFixedState();
    if (changed & (kDirtyTextures | kDirtySamplers)) BindTextures();
    if (changed & kDirtyStreams) streamsVao = nullptr;
    // Counts draws that passed their checks and found a program, not the calls made.
    ++stats.drawCalls;
    stats.primitives += static_cast<uint64_t>(primitiveCount);
    return true;
  }

  // Vertices every stream the current draw reads can supply.
  int64_t VerticesAvailable() const {
    auto count = [this](int stream) -> int64_t {
      const auto& s = streams[stream];
      // Only whole vertices count: 1000 bytes with a stride of 32 hold 31. An empty stream or one
      // without a stride holds none, so draws that read it are dropped.
      return s.buffer && s.stride > 0 ? static_cast<int64_t>(s.buffer->Size() / s.stride) : 0;
    };
    auto* shader = static_cast<GlVertexShader*>(vertexShader);
    if (!shader) return count(0);
    // The shortest stream that the shader's declaration names sets the limit; the other streams
    // are ignored. A declaration that names no valid stream supplies nothing.
    int64_t least = INT64_MAX;
    for (const VertexElement& e : shader->declaration) {
      if (e.stream >= 0 && e.stream < kMaxStreams) least = std::min(least, count(e.stream));
    }
    return least == INT64_MAX ? 0 : least;
  }

  // Copies vertices from memory into the streaming buffer; returns the index
  // of the first one (the copy starts on a multiple of the stride).
  GLint Stream(const void* data, size_t bytes, int stride) {
    glBindBuffer(GL_ARRAY_BUFFER, upBuffer);
    const size_t step = static_cast<size_t>(stride);
    // Rounds up to a whole vertex: after 100 bytes, a stride of 32 starts at 128, which is vertex
    // 4. The vertex array object can then describe the buffer from its beginning, and the same
    // object serves later draws.
    size_t offset = (upOffset + step - 1) / step * step;
    // Offsets only grow within one storage, so vertices that earlier draws still read are not
    // overwritten. When the room runs out, new storage is asked for and the driver keeps the old
    // until those draws are done. A copy larger than the buffer makes it grow for good.
    if (bytes > upCapacity) {
      upCapacity = std::max(bytes, static_cast<size_t>(kUpBufferSize));
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(upCapacity), nullptr, GL_STREAM_DRAW);
      offset = 0;
    } else if (offset + bytes > upCapacity) {
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(upCapacity), nullptr, GL_STREAM_DRAW);
      offset = 0;
    }
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
    upOffset = offset + bytes;
    return static_cast<GLint>(offset / step);
  }

  // The vertex array object for the current layout over the stream buffers.
  Vao* BindStreamArrays() {
    // While this is set it is also the object bound: BindUpArrays is the one other caller of
    // BindArrays and clears it.
    if (streamsVao) return streamsVao;
    auto* first = static_cast<GlBuffer*>(streams[0].buffer);
    // A vertex shader may leave stream 0 empty: the streaming buffer's cache holds those.
    streamsVao = BindArrays(first ? first->vaoCache : upVaos, first ? first->Id() : 0,
                            streams[0].stride);
    return streamsVao;
  }

  // The same with stream 0 read from the streaming buffer.
  Vao* BindUpArrays(int stride) {
    // A new entry in the streaming buffer's cache may move the one streamsVao names.
    streamsVao = nullptr;
    return BindArrays(upVaos, upBuffer, stride);
  }

  Vao* BindArrays(VaoCache& cache, GLuint buffer0, int stride0) {
    VaoKey key;
    auto* shader = static_cast<GlVertexShader*>(vertexShader);
    key.shader = shader != nullptr;
    key.layout = shader ? shader->id : fvf;
    key.strides[0] = stride0;
    // The other streams matter only under a vertex shader, since the fixed-function layout reads
    // stream 0 alone. Stream 0's buffer is not in the key, as the cache searched belongs to it.
    for (int i = 1; i < kMaxStreams && shader; ++i) {
      if (!streams[i].buffer) continue;
      key.strides[i] = streams[i].stride;
      key.buffers[i] = static_cast<GlBuffer*>(streams[i].buffer)->Serial();
    }
    Vao* vao = nullptr;
    for (Vao& v : cache.vaos) {
      if (v.key == key) {
        vao = &v;
        break;
      }
    }
    if (!vao) {
      Vao made;
      made.key = key;
      glGenVertexArrays(1, &made.id);
      // The object is bound before DescribeArrays, whose calls are stored in whichever object is
      // bound. This happens once per key; later draws just bind it.
      glBindVertexArray(made.id);
      DescribeArrays(buffer0, stride0);
      boundVao = made.id;
      cache.vaos.push_back(made);
      // The pointer is good until the next entry is added to the same cache, which may move the
      // list.
      return &cache.vaos.back();
    }
    if (boundVao != vao->id) {
      glBindVertexArray(vao->id);
      boundVao = vao->id;
    }
    return vao;
  }

  // Binds the index buffer into the vertex array object where it is not yet
  // (by serial: a deleted buffer's name may come back for another).
  void BindElements(Vao& vao, GLuint elements, uint64_t serial) {
    // The vertex array object must be the bound one, because that is where GL puts the binding.
    // The callers pass the object they have just bound.
    if (vao.elements == serial) return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
    vao.elements = serial;
  }

  void Attribute(GLuint location, GLint size, GLenum type, GLboolean normalized, int stride,
                 size_t offset) {
    // GL takes the buffer from the GL_ARRAY_BUFFER binding at this moment, so the caller binds it
    // first; the pointer is a byte offset into that buffer.
    glVertexAttribPointer(location, size, type, normalized, stride,
                          reinterpret_cast<const void*>(offset));
    glEnableVertexAttribArray(location);
  }

  // The attributes of the bound vertex array object: stream 0 from buffer0,
  // in the fixed-function layout or the vertex shader's declaration.
  void DescribeArrays(GLuint buffer0, int stride0) {
    auto* shader = static_cast<GlVertexShader*>(vertexShader);
    if (shader) {
      // Elements of a stream follow each other without gaps, in the order declared: Float3, Color
      // and Float2 on one stream start at 0, 12 and 16. Each stream counts for itself.
      std::array<size_t, kMaxStreams> offsets{};
      for (const VertexElement& e : shader->declaration) {
        // GL 3.3 promises 16 vertex attributes, so registers 0 to 15 are usable on every driver.
        if (e.stream < 0 || e.stream >= kMaxStreams || e.reg < 0 || e.reg > 15) continue;
        GLuint buffer = 0;
        int stride = 0;
        if (e.stream == 0) {
          buffer = buffer0, stride = stride0;
        } else if (streams[e.stream].buffer) {
          buffer = static_cast<GlBuffer*>(streams[e.stream].buffer)->Id();
          stride = streams[e.stream].stride;
        }
        size_t offset = offsets[e.stream];
        offsets[e.stream] += VertexElementSize(e.type);
        // The attribute stays disabled, and the shader then reads GL's constant value for it.
        if (!buffer) continue;
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        GLuint loc = static_cast<GLuint>(e.reg);
        switch (e.type) {
          case VertexElementType::Float1: Attribute(loc, 1, GL_FLOAT, GL_FALSE, stride, offset); break;
          case VertexElementType::Float2: Attribute(loc, 2, GL_FLOAT, GL_FALSE, stride, offset); break;
          case VertexElementType::Float3: Attribute(loc, 3, GL_FLOAT, GL_FALSE, stride, offset); break;
          case VertexElementType::Float4: Attribute(loc, 4, GL_FLOAT, GL_FALSE, stride, offset); break;
          // A packed colour lies in memory as blue, green, red, alpha. GL_BGRA as the size puts
          // the channels right, and GL allows it only with normalised values.
          case VertexElementType::Color: Attribute(loc, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, offset); break;
          case VertexElementType::UByte4: Attribute(loc, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, offset); break;
        }
      }
      return;
    }
    if (!buffer0) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer0);
    size_t offset = 0;
    // The format's parts have a fixed order, and absent ones take no space. Position, normal,
    // diffuse colour and one coordinate pair start at 0, 12, 24 and 28, for 36 bytes in all. The
    // locations stay the same whichever parts are there.
    if (fvf & kFvfXyzRhw) {
      Attribute(0, 4, GL_FLOAT, GL_FALSE, stride0, offset);
      // A position that is already transformed has a fourth float.
      offset += 16;
    } else if (fvf & kFvfXyz) {
      Attribute(0, 3, GL_FLOAT, GL_FALSE, stride0, offset);
      offset += 12;
    }
    if (fvf & kFvfNormal) {
      Attribute(1, 3, GL_FLOAT, GL_FALSE, stride0, offset);
      offset += 12;
    }
    if (fvf & kFvfDiffuse) {
      Attribute(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride0, offset);
      offset += 4;
    }
    if (fvf & kFvfSpecular) {
      Attribute(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride0, offset);
      offset += 4;
    }
    // At most four sets are read, of two floats each, at locations 4 to 7.
    for (int i = 0; i < FvfTexCount(fvf) && i < 4; ++i) {
      Attribute(static_cast<GLuint>(4 + i), 2, GL_FLOAT, GL_FALSE, stride0, offset);
      offset += 8;
    }
  }

  static constexpr size_t kUpBufferSize = 4 << 20;

  std::string error;
  SDL_Window* window = nullptr;
  // True for a window made here, which ResizeOwnWindow may replace and Destroy destroys.
  bool ownWindow = false;
  SDL_GLContext context = nullptr;
  LifeToken life;
  GLint maxTextureSize = 2048;
  VaoCache upVaos;  // of the streaming buffer
  std::string recordPath;  // a frame to record, from present number recordAfter
  uint64_t recordAfter = 0;
  bool recordingFrame = false;
  RecordedFrame record;
  std::unordered_map<GLuint, int32_t> recordedTextures;  // texture name to its place in record
  GLuint captureBuffer = 0;
  struct StandIn {
    GLuint fbo = 0;
    GLuint buffers[2] = {};  // colour, depth
    void Release() {
      if (fbo) glDeleteFramebuffers(1, &fbo);
      // Both renderbuffers are made in one call, so the first stands for the pair.
      if (buffers[0]) glDeleteRenderbuffers(2, buffers);
      *this = {};
    }
  } standIn;
  int surfaceWidth = 0, surfaceHeight = 0;
  static constexpr GLuint64 kFrameWaitNs = 1'000'000'000;
  GLsync frameFences[2] = {};  // the last two frames presented
  int frameFence = 0;
  // The vertex array object bound (by name: a deleted one's name may come back).
  GLuint boundVao = 0;
  Vao* streamsVao = nullptr;  // the one for the stream buffers, while they stay
  std::array<GLuint, kMaxTextureStages> boundTextures{};
  GLuint upBuffer = 0, upIndexBuffer = 0;
  // upOffset is the end of the last copy; the next one starts there or just after, on a whole
  // vertex.
  size_t upCapacity = kUpBufferSize, upOffset = 0;
  GLuint boundTarget = ~0u;
  GLuint usedProgram = 0;
  uint32_t shaderIds = 0;
  AppliedState appliedFixed;
  std::unordered_map<GlProgramKey, Program, GlProgramKeyHash> programs;
  std::unordered_map<GlProgramKey, GLuint, GlProgramKeyHash> fixedVertexShaders;
  std::unordered_map<GlProgramKey, GLuint, GlProgramKeyHash> fragmentShaders;
  Program* currentProgram = nullptr;
  uint64_t transformSerial = 1, projectionSerial = 1, lightSerial = 1, materialSerial = 1,
           stateSerial = 1, constantSerial = 1, viewportSerial = 1;
  Mat4 worldView, normalMatrix;
  // Four floats per light, laid out as the shader's vector arrays, so each array goes up in one
  // call.
  float lightDiffuse[kMaxLights * 4] = {}, lightSpecular[kMaxLights * 4] = {},
        lightAmbient[kMaxLights * 4] = {}, lightPos[kMaxLights * 4] = {},
        lightAtten[kMaxLights * 4] = {};
};

}  // namespace

void SetGlWindowAttributes() {
  // SDL reads these values when it creates a window or a context, so the call has to come before
  // either.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

void KeepGlLibraryLoaded() {
  static bool kept = false;
  // SDL counts the loads of the GL library. This extra one keeps the library in memory when the
  // last GL window closes, so the function addresses that epoxy has looked up stay valid. A failed
  // load is tried again at the next call.
  if (!kept) kept = SDL_GL_LoadLibrary(nullptr) == 0;
}

// The new back end has no context yet; its Create methods for buffers, textures and shaders return
// null until Create has succeeded.
std::unique_ptr<RenderBackend> MakeGlBackend() { return std::make_unique<GlBackend>(); }
