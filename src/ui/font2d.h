// Bitmap font: one face rasterised once into an atlas of the printable ASCII
// characters, strings drawn as screen-space quads, two triangles a character.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct GlyphBox {
  float left = 0, top = 0, right = 0, bottom = 0;  // texture coordinates
};

#include "render/graphics_device.h"

using FontVertex = ScreenVertex;
static_assert(sizeof(FontVertex) == 28);

struct TextExtent {
  int width = 0;
  int height = 0;
};

class Font2D {
 public:
  static constexpr int kFlagBold = 1;
  static constexpr int kFlagItalic = 2;
  // Draw flag: linear instead of point filtering.
  static constexpr int kFlagFiltered = 4;
  static constexpr int kFirstChar = 32;
  static constexpr int kLastChar = 127;
  static constexpr int kBatchTriangles = 100;
  // Screen resolution the point sizes are measured against.
  static constexpr int kPixelsPerInch = 96;

  Font2D(std::string_view faceName, int height, int flags);
  ~Font2D();
  Font2D(const Font2D&) = delete;
  Font2D& operator=(const Font2D&) = delete;

  // Atlas side for a point size: 1024 above 40 points, 512 above 20, else 256.
  static int AtlasSide(int height);

  // Rasterises the face into the atlas. When the device cannot hold the atlas
  // (maxTextureWidth below its side) the atlas shrinks to that width and the
  // text scale makes up for it when drawing. False with a message on failure.
  bool Rasterize(int maxTextureWidth, std::string& error);

  // Rasterises the atlas into a device texture. 0, or a graphics result code
  // (the face's own trouble is kGfxErrorFail) with a message in `error`.
  int32_t CreateDeviceObjects(GraphicsDevice& device, std::string& error);
  // Vertex buffer and the drawing state.
  int32_t RestoreDeviceObjects(std::string& error);
  void ReleaseDeviceObjects();

  // Draws text with its first character's top-left corner at (x, y).
  void DrawText(float x, float y, uint32_t colour, std::string_view text, int flags = 0);

  // Width of the widest line and height of all lines, in screen pixels.
  TextExtent GetTextExtent(std::string_view text) const;

  // Appends the two triangles of every drawn character of text starting at
  // (x, y); a line feed returns to x one line lower. Characters outside 32..127
  // add nothing.
  void BuildQuads(float x, float y, uint32_t colour, std::string_view text,
                  std::vector<FontVertex>& out) const;

  const std::string& FaceName() const { return faceName; }
  int Height() const { return height; }
  int TextureWidth() const { return textureWidth; }
  int TextureHeight() const { return textureHeight; }
  float TextScale() const { return textScale; }
  // Em height in atlas pixels the face was rasterised at.
  int CharacterHeight() const { return characterHeight; }
  const GlyphBox& Glyph(int c) const { return glyphs[static_cast<size_t>(c - kFirstChar)]; }
  // The quads of the string drawn last.
  const std::vector<FontVertex>& Vertices() const { return vertices; }
  // The atlas as 16-bit texels: alpha in the top four bits, colour all ones.
  const std::vector<uint16_t>& Atlas() const { return atlas; }

 private:
  float LineHeight() const;

  GraphicsDevice* device = nullptr;
  std::unique_ptr<GpuTexture> texture;
  std::unique_ptr<GpuBuffer> vertexBuffer;
  StateBlock savedState;
  StateBlock drawState;
  std::vector<FontVertex> vertices;  // reused from string to string

  std::string faceName;
  int height;
  int flags;
  int textureWidth = 0;
  int textureHeight = 0;
  float textScale = 1.0f;
  int characterHeight = 0;
  std::array<GlyphBox, kLastChar - kFirstChar + 1> glyphs{};
  std::vector<uint16_t> atlas;
};
