/*
 * Runs the render device on top of an exchangeable back end, with a null one in place until Create
 * succeeds and again after Release. Create settles the display size, opens the back end, then sets
 * projection, frustum, default states and viewport, in an order where later steps read what
 * earlier ones stored. The view and projection held by the back end feed the frustum planes and
 * the fog tests used for culling. Opaque meshes are drawn at once, while transparent ones wait in
 * a queue sorted from far to near. Present takes any pending captures before it shows the frame.
 */
#include "render/graphics_device.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "render/null_backend.h"
#include "files/paths.h"

namespace {

constexpr float kDefaultFov = 1.0471976f;  // 60 degrees
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kFrameAspectScale = 1.3333334f;

// Used when the display reports no modes (headless), so the launcher and the
// closest-mode rule always have something to choose from.
std::vector<DisplayMode> CommonModes() {
  // Eight sizes at two depths make 16 modes, each at 60 Hz.
  static constexpr int kSizes[][2] = {{640, 480},   {800, 600},   {1024, 768}, {1152, 864},
                                      {1280, 720},  {1280, 1024}, {1600, 1200}, {1920, 1080}};
  std::vector<DisplayMode> list;
  for (auto [w, h] : kSizes) {
    for (int bits : {16, 32}) list.push_back({w, h, bits, 60, 1, 0});
  }
  return list;
}

// The two-byte formats are told apart by name, because their byte count cannot separate 15 from 16
// bits. Other formats go by storage size, so 24 colour bits held in four bytes count as 32, and an
// unlisted two-byte format gives 0.
int BitsOfFormat(uint32_t format) {
  switch (format) {
    case SDL_PIXELFORMAT_RGB565: return 16;
    case SDL_PIXELFORMAT_RGB555:
    case SDL_PIXELFORMAT_ARGB1555: return 15;
    default: break;
  }
  switch (SDL_BYTESPERPIXEL(format)) {
    case 4: return 32;
    case 3: return 24;
    default: return 0;
  }
}

}  // namespace

GraphicsDevice::GraphicsDevice() : backend(MakeNullBackend()) {}

GraphicsDevice::~GraphicsDevice() { Release(); }

// Fills the mode list on first use. The flag is set before the attempt, so a failed video start is
// not retried and the common modes serve from then on.
void GraphicsDevice::EnsureModes() {
  if (modesRead) return;
  modesRead = true;
  if (SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode m;
      // A mode that cannot be read is left out, so an index into this list need not equal SDL's
      // own index.
      if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
      modes.push_back({m.w, m.h, BitsOfFormat(m.format), m.refresh_rate, 1, 0});
    }
  }
  // The offscreen driver reports a single made-up mode; treat it as none.
  const char* driver = SDL_GetCurrentVideoDriver();
  // SDL returns a null driver name while video is not running, hence the check before the
  // comparison.
  if (modes.empty() || (driver && std::strcmp(driver, "offscreen") == 0)) modes = CommonModes();
}

int GraphicsDevice::ModeCount() {
  EnsureModes();
  return static_cast<int>(modes.size());
}

// An index out of range yields a default-constructed mode.
DisplayMode GraphicsDevice::ModeByIndex(int index) {
  EnsureModes();
  if (index < 0 || index >= static_cast<int>(modes.size())) return {};
  return modes[index];
}

// Picks the mode with the smallest sum of differences in width, height and colour depth; the
// refresh rate does not count. From the common modes, a wish for 1000 by 700 at 32 bits gives 1024
// by 768, at 24 + 68 = 92. On a tie the earlier mode wins.
int GraphicsDevice::ClosestMode(const DisplayMode& wanted) {
  EnsureModes();
  int best = 0;
  int bestDistance = 1000000;
  for (int i = 0; i < static_cast<int>(modes.size()); ++i) {
    const DisplayMode& m = modes[i];
    int d = std::abs(m.height - wanted.height) + std::abs(m.bitsPerPixel - wanted.bitsPerPixel) +
            std::abs(m.width - wanted.width);
    if (d == 0) return i;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// The setting is stored even without a device, and Create hands it to the back end.
void GraphicsDevice::SetVsync(bool on) {
  vsync = on;
  if (hasDevice && window) SDL_GL_SetSwapInterval(on ? 1 : 0);
}

// Returns 0 on success, or 1 with the reason in errorText. A new back end is adopted only after it
// has opened, so a failed change of renderer leaves the old back end and its textures in place.
int GraphicsDevice::Create(SDL_Window* win, const DisplayMode& wanted, float far) {
  errorText.clear();
  // Creating again keeps the back end (and so every buffer made on it) and
  // only re-opens its back buffer; a different renderer starts afresh.
  std::unique_ptr<RenderBackend> fresh;
  bool reuse = hasDevice && backend->Name() == RendererName(rendererKind);
  if (!reuse) {
    fresh = MakeRenderBackend(rendererKind);
    if (!fresh) {
      errorText = "this renderer is not available";
      return 1;
    }
  }
  RenderBackend& target = reuse ? *backend : *fresh;
  window = win;
  DisplayMode mode = wanted;
  // Full screen takes a listed mode instead of the requested numbers. The vertex shader wish is
  // copied back because the list entry carries its own value.
  if (mode.fullScreen) {
    mode = ModeByIndex(ClosestMode(wanted));
    mode.hardwareVertexShaders = wanted.hardwareVertexShaders;
  }
  // Without a window the mode's own size stands in for the client area.
  int clientW = mode.width, clientH = mode.height;
  if (window) SDL_GetWindowSize(window, &clientW, &clientH);
  if (mode.fullScreen && window && (clientW != mode.width || clientH != mode.height)) {
    SDL_SetWindowPosition(window, 0, 0);
    SDL_SetWindowSize(window, mode.width, mode.height);
    clientW = mode.width;
    clientH = mode.height;
  }
  // A window is as large as the player made it: the display is its client area.
  if (!mode.fullScreen) {
    mode.width = clientW;
    mode.height = clientH;
  }
  // Stops a zero size, for instance from a windowless request without dimensions, before it
  // reaches the back end.
  if (mode.width <= 0 || mode.height <= 0 || clientW <= 0 || clientH <= 0) {
    errorText = "no display size";
    return 1;
  }
  BackendConfig config;
  config.window = window;
  config.width = mode.fullScreen ? mode.width : clientW;
  config.height = mode.fullScreen ? mode.height : clientH;
  config.fullScreen = mode.fullScreen != 0;
  config.hardwareVertexShaders = mode.hardwareVertexShaders != 0;
  config.vsync = vsync;
  if (!target.Create(config)) {
    errorText = target.ErrorText();
    vertexProcessingLevel = 0;
    return 1;
  }
  if (!reuse) {
    // Textures of the old device go before the old back end does.
    textures.ReleaseTextures();
    backend = std::move(fresh);
  }
  hasDevice = true;
  displayMode = mode;
  int version = backend->VertexShaderVersion();
  // Version 10 gives level 2, anything lower 1 and anything higher 3. Level 0 is left for a failed
  // or released device, and SelectVertexProcessing reads these levels.
  vertexProcessingLevel = version < 10 ? 1 : version == 10 ? 2 : 3;

  // Creation's own projection divides the sizes as integers.
  int bw = backend->BackBufferWidth(), bh = backend->BackBufferHeight();
  SetPerspective(kDefaultFov, static_cast<float>(bw / bh), 1.0f, far);
  // Must follow SetPerspective, since the planes are computed from the projection read back from
  // the back end.
  RefreshFrustum();
  ApplyDefaultStates();
  // SetViewport clamps to displayMode, so the mode has to be stored before this call.
  SetViewport(0, 0, displayMode.width, displayMode.height);
  textures.SetOwner(this);
  // A kept back end kept its textures too, render targets with what was drawn
  // into them (the terrain's lightmap); only a new one needs them made again.
  if (!reuse) textures.RestoreAll();
  return 0;
}

// Sets the starting state: no culling, lighting and depth test on, and stage 0 multiplying texture
// by diffuse for both colour and alpha. Linear filtering applies within and between mip levels.
void GraphicsDevice::ApplyDefaultStates() {
  RenderBackend& b = *backend;
  b.SetRenderState(RenderState::CullMode, static_cast<uint32_t>(CullMode::None));
  b.SetRenderState(RenderState::Lighting, 1);
  b.SetRenderState(RenderState::ZEnable, 1);
  b.SetTextureStageState(0, StageState::ColorOp, static_cast<uint32_t>(TextureOp::Modulate));
  b.SetTextureStageState(0, StageState::ColorArg1, static_cast<uint32_t>(TextureArg::Texture));
  b.SetTextureStageState(0, StageState::ColorArg2, static_cast<uint32_t>(TextureArg::Diffuse));
  b.SetTextureStageState(0, StageState::AlphaOp, static_cast<uint32_t>(TextureOp::Modulate));
  b.SetTextureStageState(0, StageState::AlphaArg1, static_cast<uint32_t>(TextureArg::Texture));
  b.SetTextureStageState(0, StageState::AlphaArg2, static_cast<uint32_t>(TextureArg::Diffuse));
  b.SetTextureStageState(0, StageState::MinFilter, static_cast<uint32_t>(TextureFilter::Linear));
  b.SetTextureStageState(0, StageState::MagFilter, static_cast<uint32_t>(TextureFilter::Linear));
  b.SetTextureStageState(0, StageState::MipFilter, static_cast<uint32_t>(TextureFilter::Linear));
}

// The textures are released while the back end they were made on still exists; only then does the
// null back end replace it. The queue and frameCapture hold plain pointers, so they are dropped
// without freeing what they point to.
void GraphicsDevice::Release() {
  transparentQueue.clear();
  pendingScreenshots.clear();
  frameCapture = nullptr;
  textures.ReleaseTextures();
  backend = MakeNullBackend();
  hasDevice = false;
  vertexProcessingLevel = 0;
}

void GraphicsDevice::Present(bool) {
  if (!hasDevice) return;
  // Failures are kept until the next Present, which gives the caller one frame to read them.
  screenshotFailures.clear();
  if (!pendingScreenshots.empty()) WriteScreenshots();
  // The capture has to come before the back end presents, as the back buffer's contents are not
  // dependable after a swap. A failed capture leaves the caller's object empty, and the request is
  // dropped either way.
  if (frameCapture && !backend->CaptureBackBuffer(*frameCapture)) *frameCapture = {};
  frameCapture = nullptr;
  backend->Present();
  polygonCount = 0;
}

// Depth is reset to 1, the farthest value, and stencil to 0. With depthOnly the colours already
// drawn stay.
void GraphicsDevice::Clear(bool depthOnly) {
  if (!hasDevice) return;
  uint32_t flags = kClearZBuffer | kClearStencil | (depthOnly ? 0 : kClearTarget);
  backend->Clear(flags, MakeArgb(0xFF, clearRed, clearGreen, clearBlue), 1.0f, 0);
}

void GraphicsDevice::SetClearColor(int red, int green, int blue) {
  clearRed = red;
  clearGreen = green;
  clearBlue = blue;
}

// Clamps the origin first and then the size to the room left: on a 640 wide display, x 600 with
// width 100 becomes width 40. Treating a missing display size as 1 keeps the lower clamp bound
// from exceeding the upper one.
void GraphicsDevice::SetViewport(int x, int y, int width, int height) {
  int dw = std::max(displayMode.width, 1), dh = std::max(displayMode.height, 1);
  x = std::clamp(x, 0, dw - 1);
  y = std::clamp(y, 0, dh - 1);
  width = std::clamp(width, 0, dw - x);
  height = std::clamp(height, 0, dh - y);
  backend->SetViewport({x, y, width, height, 0.0f, 1.0f});
}

// Changes only the back end's projection. The frustum planes keep their old values until
// RefreshFrustum runs, usually through SetViewTransform.
void GraphicsDevice::SetPerspective(float fov, float aspect, float zNear, float zFar) {
  backend->SetTransform(TransformType::Projection, PerspectiveFovLH(fov, aspect, zNear, zFar));
}

// Uses the default field of view, so a custom angle must be set again with SetFieldOfView
// afterwards. That method reuses the far distance stored here, cut to a whole number.
void GraphicsDevice::SetFarPlane(float value) {
  farPlane = static_cast<int>(value);
  int h = std::max(displayMode.height, 1);
  // The sizes divide as integers before scaling: 1024 by 768 gives 1, and so an aspect of 1.3333.
  SetPerspective(kDefaultFov, static_cast<float>(displayMode.width / h) * kFrameAspectScale, 0.2f,
                 value);
}

void GraphicsDevice::SetFieldOfView(int degrees) {
  fieldOfView = degrees;
  int h = std::max(displayMode.height, 1);
  SetPerspective(static_cast<float>(degrees) * kDegreesToRadians,
                 static_cast<float>(displayMode.width / h) * kFrameAspectScale, 0.2f,
                 static_cast<float>(farPlane));
}

void GraphicsDevice::SetWorldTransform(const Mat4& m) {
  backend->SetTransform(TransformType::World, m);
}

// With refreshFrustum false the culling tests go on using the previous planes.
void GraphicsDevice::SetViewTransform(const Mat4& m, bool refreshFrustum) {
  backend->SetTransform(TransformType::View, m);
  if (refreshFrustum) RefreshFrustum();
}

// Takes the clip planes from the columns of view times projection. A point is right of the left
// edge when x >= -w, which makes the left plane column 4 plus column 1; the right plane is column
// 4 minus column 1. The normals point inward, so positive values lie inside.
void GraphicsDevice::RefreshFrustum() {
  Mat4 m = backend->GetTransform(TransformType::View) *
           backend->GetTransform(TransformType::Projection);
  auto column = [&m](int j) { return Plane{m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]}; };
  auto add = [](Plane a, Plane b, float s) {
    return Plane{a.a + s * b.a, a.b + s * b.b, a.c + s * b.c, a.d + s * b.d};
  };
  Plane c1 = column(0), c2 = column(1), c3 = column(2), c4 = column(3);
  frustum[kPlaneLeft] = add(c4, c1, 1);
  frustum[kPlaneRight] = add(c4, c1, -1);
  frustum[kPlaneTop] = add(c4, c2, -1);
  frustum[kPlaneBottom] = add(c4, c2, 1);
  frustum[kPlaneNear] = add(c4, c3, 1);
  frustum[kPlaneFar] = add(c4, c3, -1);
  for (Plane& p : frustum) {
    // Unit normals turn plane values into true distances, which SphereTest needs to compare them
    // with a radius. A plane without a normal is left alone to avoid dividing by zero.
    float len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
    if (len > 0) p = {p.a / len, p.b / len, p.c / len, p.d / len};
  }
}

// A sphere wholly behind one plane is outside, and it is inside only when it clears all six. With
// radius 2, distance -2 is outside and 1.5 intersects. A sphere just past a corner may still count
// as intersecting, which costs a draw but hides nothing.
int GraphicsDevice::SphereTest(Vec3 centre, float radius) const {
  int inside = 0;
  for (const Plane& p : frustum) {
    float d = PlaneDotCoord(p, centre);
    if (d <= -radius) return kCullOutside;
    if (d > radius) ++inside;
  }
  return inside == 6 ? kCullInside : kCullIntersecting;
}

int GraphicsDevice::BoxTest(Vec3 minimum, Vec3 maximum) const {
  bool intersects = false;
  for (const Plane& p : frustum) {
    // The signs of the normal pick the corner farthest along it and the one opposite. Two corners
    // per plane are enough: if the far one is behind, the whole box is, and if only the near one
    // is, the box straddles the plane.
    Vec3 farCorner{p.a >= 0 ? maximum.x : minimum.x, p.b >= 0 ? maximum.y : minimum.y,
                   p.c >= 0 ? maximum.z : minimum.z};
    Vec3 nearCorner{p.a >= 0 ? minimum.x : maximum.x, p.b >= 0 ? minimum.y : maximum.y,
                    p.c >= 0 ? minimum.z : maximum.z};
    if (PlaneDotCoord(p, farCorner) < 0) return kCullOutside;
    if (PlaneDotCoord(p, nearCorner) <= 0) intersects = true;
  }
  return intersects ? kCullIntersecting : kCullInside;
}

namespace {

// The eye's depth along the view's third column, where fog is whole
// (infinite while fog is off or has no extent), and the eye's height.
struct FogDepth {
  // A point's dot product with axis, plus offset, is its view-space depth.
  Vec3 axis;
  float offset;
  float end;
  float eyeHeight;
};

FogDepth FogDepthOf(const RenderBackend& b) {
  const Mat4& v = b.GetTransform(TransformType::View);
  // Render states are 32-bit integers, so the fog distances are stored as float bit patterns.
  const float start = BitsFloat(b.GetRenderState(RenderState::FogStart));
  const float end = BitsFloat(b.GetRenderState(RenderState::FogEnd));
  // Without usable fog the end becomes infinite, so no finite bounds can reach it and HiddenInFog
  // returns false.
  const bool whole = b.GetRenderState(RenderState::FogEnable) && end > start;
  // The eye is where the view puts the origin: minus the translation turned back.
  const float eyeHeight = -(v.m[3][0] * v.m[1][0] + v.m[3][1] * v.m[1][1] + v.m[3][2] * v.m[1][2]);
  return {{v.m[0][2], v.m[1][2], v.m[2][2]}, v.m[3][2],
          whole ? end : std::numeric_limits<float>::infinity(), eyeHeight};
}

}  // namespace

// True when even the nearest part of the box lies at or past full fog and its top is no higher
// than the eye. A box reaching above the eye counts as visible however deep it is.
bool GraphicsDevice::HiddenInFog(Vec3 minimum, Vec3 maximum) const {
  const FogDepth fog = FogDepthOf(*backend);
  const Vec3 centre = 0.5f * (minimum + maximum), half = 0.5f * (maximum - minimum);
  // The absolute axis components project the half extents onto the depth direction. Looking along
  // z from the origin, a box centred at 120 with half depth 10 starts at 110, which is hidden if
  // fog ends at 100.
  const float nearest = Dot(fog.axis, centre) + fog.offset -
                        (std::fabs(fog.axis.x) * half.x + std::fabs(fog.axis.y) * half.y +
                         std::fabs(fog.axis.z) * half.z);
  return nearest >= fog.end && maximum.y <= fog.eyeHeight;
}

bool GraphicsDevice::HiddenInFog(Vec3 centre, float radius) const {
  const FogDepth fog = FogDepthOf(*backend);
  // The radius is scaled by the axis length, so the test also holds for a view matrix that scales.
  return Dot(fog.axis, centre) + fog.offset - radius * Length(fog.axis) >= fog.end &&
         centre.y + radius <= fog.eyeHeight;
}

// With a slot only the texture of stage 0 changes; without one only the material does, to plain
// white, and the bound texture stays.
void GraphicsDevice::BindSurface(std::optional<int> textureSlot) {
  if (textureSlot) {
    textures.SetTextureBySlot(*textureSlot, 0);
    return;
  }
  Material m;
  m.diffuse = {1, 1, 1, 1};
  m.ambient = {1, 1, 1, 1};
  backend->SetMaterial(m);
}

// Fixed-function drawing needs level 1 or higher to run in hardware, vertex shaders level 2 or 3.
// A shader at level 1 therefore falls back to software processing.
void GraphicsDevice::SelectVertexProcessing(bool vertexShader) {
  bool software = vertexShader ? !(vertexProcessingLevel == 2 || vertexProcessingLevel == 3)
                               : vertexProcessingLevel == 0;
  backend->SetRenderState(RenderState::SoftwareVertexProcessing, software ? 1 : 0);
}

// A count of 0 means the whole buffer. Here count is the end of the range, not its length: first
// 10 with count 30 draws 20 primitives, starting at index or vertex 30. Without indices the vertex
// buffer's own primitive type is used and the type argument is ignored.
void GraphicsDevice::DrawBuffers(VertexBuffer& vertices, IndexBuffer* indices, PrimitiveType type,
                                 int first, int count) {
  RenderBackend& b = *backend;
  if (indices) {
    if (count == 0) count = PrimitivesForVertices(type, indices->IndexCount());
    polygonCount += count;
    b.SetStreamSource(0, vertices.Buffer(), vertices.Stride());
    SelectVertexProcessing(false);
    b.SetFvf(vertices.Fvf());
    b.SetIndices(indices->Buffer());
    if (vertices.Buffer() && indices->Buffer() && count - first > 0) {
      b.DrawIndexedPrimitive(type, 0, vertices.VertexCount(), first * 3, count - first);
    }
  } else {
    if (count == 0) count = vertices.PrimitiveCount();
    polygonCount += count;
    SelectVertexProcessing(false);
    b.SetFvf(vertices.Fvf());
    b.SetStreamSource(0, vertices.Buffer(), vertices.Stride());
    if (vertices.Buffer() && count - first > 0) {
      b.DrawPrimitive(vertices.Type(), first * 3, count - first);
    }
  }
  // Unbinds the stream so that the back end does not keep pointing at a buffer its owner may free.
  b.SetStreamSource(0, nullptr, 0);
}

void GraphicsDevice::DrawScreenRect(int left, int top, int right, int bottom, int slot,
                                    bool stretch, int alpha, PackedColor tint) {
  float texW = 1, texH = 1;
  if (const TextureEntry* e = textures.Get(slot)) {
    texW = static_cast<float>(std::max(e->width, 1));
    texH = static_cast<float>(std::max(e->height, 1));
  }
  // Stretched, the texture spans the rectangle once. Otherwise one texel covers one pixel: a 128
  // pixel wide rectangle with a 64 texel texture gets u = 2.
  float u = 1, v = 1;
  if (!stretch) {
    u = static_cast<float>(right - left) / texW;
    v = static_cast<float>(bottom - top) / texH;
  }
  // The alpha argument replaces the tint's top byte: alpha 128 with tint 0xFF8040 gives
  // 0x80FF8040.
  PackedColor color = (static_cast<uint32_t>(alpha & 0xFF) << 24) | (tint & 0xFFFFFF);
  float l = static_cast<float>(left), t = static_cast<float>(top);
  float r = static_cast<float>(right), btm = static_cast<float>(bottom);
  // The corners run top left, top right, bottom left, bottom right, as a two-triangle strip needs.
  // Depth 0 and reciprocal w 1 put the quad flat at the front.
  const ScreenVertex quad[4] = {{l, t, 0, 1, color, 0, 0},
                                {r, t, 0, 1, color, u, 0},
                                {l, btm, 0, 1, color, 0, v},
                                {r, btm, 0, 1, color, u, v}};
  polygonCount += 2;
  textures.SetTextureBySlot(slot, 0);
  RenderBackend& b = *backend;
  // These blend states stay set after the call, so a later opaque draw has to turn blending off
  // itself.
  b.SetRenderState(RenderState::AlphaBlendEnable, 1);
  b.SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(BlendFactor::SrcAlpha));
  b.SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(BlendFactor::InvSrcAlpha));
  b.SetFvf(kFvfScreenVertex);
  b.DrawPrimitiveUp(PrimitiveType::TriangleStrip, 2, quad, sizeof(ScreenVertex));
}

// Inserts before the first entry that is as near or nearer, keeping the queue ordered from far to
// near: 20 goes between 30 and 10. The matrix is copied but the buffers are held by pointer, so
// they must outlive the drawing of the queue.
void GraphicsDevice::QueueTransparentMesh(VertexBuffer* vertices, Vec3 eye, const Mat4& world,
                                          Vec3 objectPosition, IndexBuffer* indices) {
  TransparentEntry entry{world, vertices, indices, Length(eye - objectPosition)};
  auto it = std::find_if(transparentQueue.begin(), transparentQueue.end(),
                         [&entry](const TransparentEntry& e) { return e.distance <= entry.distance; });
  transparentQueue.insert(it, entry);
}

// Draws far to near so that each surface blends over what lies behind it. Depth writes are off
// meanwhile, so transparent surfaces do not block one another. The blend factors are those last
// set, and blending stays on afterwards.
void GraphicsDevice::DrawTransparentQueue() {
  RenderBackend& b = *backend;
  b.SetRenderState(RenderState::ZWriteEnable, 0);
  b.SetRenderState(RenderState::AlphaBlendEnable, 1);
  while (!transparentQueue.empty()) {
    TransparentEntry& e = transparentQueue.front();
    SetWorldTransform(e.world);
    if (e.vertices) DrawBuffers(*e.vertices, e.indices, PrimitiveType::TriangleList, 0, 0);
    transparentQueue.pop_front();
  }
  b.SetRenderState(RenderState::ZWriteEnable, 1);
}

// Appends one line to the log, so earlier reports are kept. The error description is cut to 63
// characters, the caller's text is not, and no separator goes between them. If the file cannot be
// opened the report is dropped.
void GraphicsDevice::ReportError(int32_t code, std::string_view text) {
  paths::File f = paths::Open("debug.txt", "ab");
  if (!f) return;
  std::string line(text);
  line += std::string_view(GraphicsErrorText(code)).substr(0, 63);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), f.get());
}
