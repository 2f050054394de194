/*
 * Renders a font's characters into one texture atlas and draws strings from it as textured
 * triangles. CreateDeviceObjects builds the atlas and uploads it; RestoreDeviceObjects needs that
 * texture and adds the vertex buffer and two state blocks; DrawText does nothing until the buffer
 * exists. Glyph boxes are kept as fractions of the atlas, and textScale turns sizes in a shrunk
 * atlas back into screen pixels. Measuring and quad building share those boxes and need only a
 * successful Rasterize.
 */
#include "ui/font2d.h"

#include <algorithm>
#include <cstring>

#include "ui/font_face.h"

namespace {

// Multiply then divide, rounding half away from zero.
int MulDiv(int a, int b, int c) {
  // The 64-bit product cannot overflow. Adding half of c away from zero before the truncating
  // division rounds: 7 * 1 / 2 gives 4 and -7 * 1 / 2 gives -4. This relies on c being positive.
  const int64_t product = static_cast<int64_t>(a) * b;
  const int64_t half = c / 2;
  return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

Font2D::Font2D(std::string_view faceName, int height, int flags)
    : faceName(faceName), height(height), flags(flags) {}

int Font2D::AtlasSide(int height) {
  if (height > 40) return 1024;
  if (height > 20) return 512;
  return 256;
}

bool Font2D::Rasterize(int maxTextureWidth, std::string& error) {
  const int wanted = AtlasSide(height);
  textureWidth = textureHeight = wanted;
  textScale = 1.0f;
  // A limit of 0 or less counts as no limit. With 512 wanted and a limit of 256, textScale becomes
  // 0.5 and the glyphs are rasterized at half size to fit.
  if (maxTextureWidth > 0 && maxTextureWidth < wanted) {
    textureWidth = textureHeight = maxTextureWidth;
    textScale = static_cast<float>(maxTextureWidth) / static_cast<float>(wanted);
  }
  // Height is in points, 72 to the inch, and becomes pixels here, already reduced by textScale.
  characterHeight =
      MulDiv(height, static_cast<int>(static_cast<float>(kPixelsPerInch) * textScale), 72);

  const auto match = ResolveFontFace(faceName);
  if (!match) {
    error = "no installed font for face " + faceName;
    return false;
  }
  GlyphRasterizer raster;
  if (!raster.Open(*match, characterHeight, flags & kFlagBold, flags & kFlagItalic, error))
    return false;

  std::vector<uint8_t> grey(static_cast<size_t>(textureWidth) * textureHeight, 0);
  const int cell = raster.CellHeight();
  int x = 0;
  int y = 0;
  glyphs = {};
  for (int c = kFirstChar; c < kLastChar; ++c) {
    const int width = raster.Advance(static_cast<char32_t>(c));
    // Cells are packed left to right with one empty pixel after each, which helps keep filtered
    // drawing from picking up a neighbour. In a 256-wide atlas, a glyph 8 wide at x 250 would need
    // 259, so it starts the next row.
    if (x + width + 1 > textureWidth) {
      x = 0;
      y += cell + 1;
    }
    // Each character is drawn into its own cell only, as an opaque draw would
    // leave it; a face too big for the atlas loses what falls off the bottom.
    raster.Draw(static_cast<char32_t>(c), grey, textureWidth, x, y, x,
                std::min(y, textureHeight), std::min(x + width, textureWidth),
                std::min(y + cell, textureHeight));
    // The box covers the whole cell, not the clipped part, so a row that falls off the bottom gets
    // coordinates above 1.
    GlyphBox& box = glyphs[static_cast<size_t>(c - kFirstChar)];
    box.left = static_cast<float>(x) / static_cast<float>(textureWidth);
    box.top = static_cast<float>(y) / static_cast<float>(textureHeight);
    box.right = static_cast<float>(x + width) / static_cast<float>(textureWidth);
    box.bottom = static_cast<float>(y + cell) / static_cast<float>(textureHeight);
    x += width + 1;
  }

  atlas.assign(grey.size(), 0);
  for (size_t i = 0; i < grey.size(); ++i) {
    // Only the top four bits of coverage survive, as alpha over full white, so that the vertex
    // colour alone tints the text. Coverage 0x80 becomes 0x8FFF; anything below 0x10 stays 0.
    const uint16_t a = grey[i] >> 4;
    if (a) atlas[i] = static_cast<uint16_t>(a << 12 | 0x0FFF);
  }
  return true;
}

// Gives the cell height in atlas pixels, taken from the space glyph. Callers divide by textScale
// to get screen pixels.
float Font2D::LineHeight() const {
  const GlyphBox& space = Glyph(' ');
  return (space.bottom - space.top) * static_cast<float>(textureHeight);
}

// Width is that of the widest line and height counts one line plus one for each '\n', so empty
// text is still one line high. With cells 8 by 16 and no scaling, "ab\nc" measures 16 by 32.
// Skipped characters add no width, matching BuildQuads.
TextExtent Font2D::GetTextExtent(std::string_view text) const {
  const float line = LineHeight();
  float height = line;
  float width = 0;
  float lineWidth = 0;
  for (char ch : text) {
    // Going through unsigned char keeps bytes above 127 from turning negative where char is
    // signed.
    const int c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      height += line;
      lineWidth = 0;
      continue;
    }
    if (c < kFirstChar || c > kLastChar) continue;
    const GlyphBox& box = Glyph(c);
    lineWidth += (box.right - box.left) * static_cast<float>(textureWidth);
    width = std::max(width, lineWidth);
  }
  // In screen pixels, as drawn: a shrunk atlas is scaled back up.
  return {static_cast<int>(width / textScale), static_cast<int>(height / textScale)};
}

// Appends six vertices for each character drawn and leaves what is already in out, so the caller
// clears it. A '\n' returns to the starting x, one line lower.
void Font2D::BuildQuads(float x, float y, uint32_t colour, std::string_view text,
                        std::vector<FontVertex>& out) const {
  const float startX = x;
  const float line = LineHeight() / textScale;
  for (char ch : text) {
    const int c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      x = startX;
      y += line;
      continue;
    }
    if (c < kFirstChar || c > kLastChar) continue;
    const GlyphBox& g = Glyph(c);
    const float w = (g.right - g.left) * static_cast<float>(textureWidth) / textScale;
    const float h = (g.bottom - g.top) * static_cast<float>(textureHeight) / textScale;
    // The half-pixel shift lines texels up with pixels under Direct3D 9 style screen coordinates:
    // x 10 and width 8 span 9.5 to 17.5.
    const float l = x - 0.5f, t = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
    // Both triangles run clockwise on screen; the draw state culls counter-clockwise ones, so a
    // changed vertex order would make glyphs vanish.
    out.push_back({l, b, 0.9f, 1.0f, colour, g.left, g.bottom});
    out.push_back({l, t, 0.9f, 1.0f, colour, g.left, g.top});
    out.push_back({r, b, 0.9f, 1.0f, colour, g.right, g.bottom});
    out.push_back({r, t, 0.9f, 1.0f, colour, g.right, g.top});
    out.push_back({r, b, 0.9f, 1.0f, colour, g.right, g.bottom});
    out.push_back({l, t, 0.9f, 1.0f, colour, g.left, g.top});
    x += w;
  }
}

Font2D::~Font2D() { ReleaseDeviceObjects(); }

int32_t Font2D::CreateDeviceObjects(GraphicsDevice& owner, std::string& error) {
  device = &owner;
  RenderBackend& backend = owner.Backend();
  if (!Rasterize(backend.MaxTextureSize(), error)) return kGfxErrorFail;
  texture = backend.CreateTexture(textureWidth, textureHeight, 1, TextureFormat::Argb4444, false);
  LockedRect rect;
  // A texture that cannot be locked is dropped as well, so RestoreDeviceObjects will refuse to go
  // on without a filled atlas.
  if (!texture || !texture->Lock(0, rect)) {
    texture.reset();
    error = "cannot create the font texture";
    return kGfxErrorOutOfVideoMemory;
  }
  // Rows are copied one at a time because the pitch, in bytes, may be larger than textureWidth *
  // 2.
  for (int y = 0; y < textureHeight; ++y) {
    uint8_t* row = rect.bits + static_cast<ptrdiff_t>(y) * rect.pitch;
    std::memcpy(row, atlas.data() + static_cast<size_t>(y) * textureWidth,
                static_cast<size_t>(textureWidth) * sizeof(uint16_t));
  }
  texture->Unlock(0);
  return kGfxOk;
}

int32_t Font2D::RestoreDeviceObjects(std::string& error) {
  if (!device || !texture) {
    error = "the font has no texture";
    return kGfxErrorInvalidCall;
  }
  RenderBackend& backend = device->Backend();
  constexpr int kVertices = kBatchTriangles * 3;
  vertexBuffer = backend.CreateVertexBuffer(kVertices * sizeof(FontVertex), BufferUsage::Dynamic);
  if (!vertexBuffer) {
    error = "cannot create the font vertex buffer";
    return kGfxErrorOutOfVideoMemory;
  }
  // Two blocks of the same states: one is refreshed with the caller's state
  // before a string and put back after it, the other draws. Recording sets
  // the states too, so the first is recorded with the values they have and
  // the caller's states come back after the second.
  for (bool keep : {true, false}) {
    // On the first pass each state is set to the value it already has, which only enters it in the
    // block; the second pass records the drawing values. A state that DrawText changes must be
    // listed here to be put back.
    auto rs = [&](RenderState state, uint32_t value) {
      backend.SetRenderState(state, keep ? backend.GetRenderState(state) : value);
    };
    auto ss = [&](int stage, StageState state, uint32_t value) {
      backend.SetTextureStageState(stage, state,
                                   keep ? backend.GetTextureStageState(stage, state) : value);
    };
    backend.BeginStateBlock();
    backend.SetTexture(0, keep ? backend.GetTexture(0) : texture.get());
    rs(RenderState::AlphaBlendEnable, 1);
    rs(RenderState::SrcBlend, static_cast<uint32_t>(BlendFactor::SrcAlpha));
    rs(RenderState::DestBlend, static_cast<uint32_t>(BlendFactor::InvSrcAlpha));
    rs(RenderState::AlphaTestEnable, 1);
    // Pixels with zero alpha are rejected. The smallest other atlas alpha, 1 of 15, equals 17 of
    // 255 and passes when the vertex colour is opaque.
    rs(RenderState::AlphaRef, 0x08);
    rs(RenderState::AlphaFunc, static_cast<uint32_t>(CompareFunc::GreaterEqual));
    rs(RenderState::FillMode, static_cast<uint32_t>(FillMode::Solid));
    rs(RenderState::CullMode, static_cast<uint32_t>(CullMode::CounterClockwise));
    rs(RenderState::ZEnable, 0);
    rs(RenderState::StencilEnable, 0);
    rs(RenderState::Clipping, 1);
    rs(RenderState::EdgeAntialias, 0);
    rs(RenderState::ClipPlaneEnable, 0);
    rs(RenderState::VertexBlend, 0);
    rs(RenderState::IndexedVertexBlendEnable, 0);
    rs(RenderState::FogEnable, 0);
    const auto op = static_cast<uint32_t>(TextureOp::Modulate);
    const auto tex = static_cast<uint32_t>(TextureArg::Texture);
    const auto diffuse = static_cast<uint32_t>(TextureArg::Diffuse);
    ss(0, StageState::ColorOp, op);
    ss(0, StageState::ColorArg1, tex);
    ss(0, StageState::ColorArg2, diffuse);
    ss(0, StageState::AlphaOp, op);
    ss(0, StageState::AlphaArg1, tex);
    ss(0, StageState::AlphaArg2, diffuse);
    ss(0, StageState::MinFilter, static_cast<uint32_t>(TextureFilter::Point));
    ss(0, StageState::MagFilter, static_cast<uint32_t>(TextureFilter::Point));
    ss(0, StageState::MipFilter, static_cast<uint32_t>(TextureFilter::None));
    ss(0, StageState::TexCoordIndex, 0);
    ss(0, StageState::TextureTransformFlags, static_cast<uint32_t>(TextureTransform::Disable));
    ss(1, StageState::ColorOp, static_cast<uint32_t>(TextureOp::Disable));
    ss(1, StageState::AlphaOp, static_cast<uint32_t>(TextureOp::Disable));
    (keep ? savedState : drawState) = backend.EndStateBlock();
  }
  backend.ApplyStateBlock(savedState);
  return kGfxOk;
}

// Clears everything DrawText depends on but keeps the glyph boxes, so measuring still works.
// Drawing again takes CreateDeviceObjects and then RestoreDeviceObjects, since the texture is gone
// too.
void Font2D::ReleaseDeviceObjects() {
  vertexBuffer.reset();
  texture.reset();
  savedState = {};
  drawState = {};
}

void Font2D::DrawText(float x, float y, uint32_t colour, std::string_view text, int drawFlags) {
  if (!device || !vertexBuffer) return;
  vertices.clear();
  BuildQuads(x, y, colour, text, vertices);
  if (vertices.empty()) return;
  RenderBackend& backend = device->Backend();
  // The capture has to come before drawState is applied, or the caller's values would be lost.
  backend.CaptureStateBlock(savedState);
  backend.ApplyStateBlock(drawState);
  // Neither block records the shader, vertex format or stream, so they are set on each call and
  // stay set afterwards.
  backend.SetVertexShader(nullptr);
  backend.SetFvf(kFvfScreenVertex);
  backend.SetStreamSource(0, vertexBuffer.get(), sizeof(FontVertex));
  // Linear filtering overrides the point filters of drawState, so it must follow that block. Both
  // filters are in savedState, so the override ends with this call.
  if (drawFlags & kFlagFiltered) {
    backend.SetTextureStageState(0, StageState::MinFilter, static_cast<uint32_t>(TextureFilter::Linear));
    backend.SetTextureStageState(0, StageState::MagFilter, static_cast<uint32_t>(TextureFilter::Linear));
  }
  constexpr size_t kBatchVertices = kBatchTriangles * 3;
  // Long strings reuse the one buffer in batches of kBatchTriangles. Ten glyphs make 60 vertices,
  // or 20 triangles.
  for (size_t first = 0; first < vertices.size(); first += kBatchVertices) {
    const size_t count = std::min(kBatchVertices, vertices.size() - first);
    void* locked = vertexBuffer->Lock(0, 0, true);
    // Leaves the loop rather than the method, so the caller's state is still put back below.
    if (!locked) break;
    std::memcpy(locked, vertices.data() + first, count * sizeof(FontVertex));
    vertexBuffer->Unlock();
    backend.DrawPrimitive(PrimitiveType::TriangleList, 0, static_cast<int>(count / 3));
  }
  backend.ApplyStateBlock(savedState);
}
