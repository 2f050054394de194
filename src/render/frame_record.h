// One frame's draw list as the OpenGL back end drew it into the window, for
// bench/frame's plain replay: the same triangles, pixels, depth and blending
// states and textures, with every vertex as the vertex stage left it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Floats per recorded vertex: clip-space position, diffuse colour, the two
// texture coordinates the first two stages read, the fog factor.
inline constexpr int kRecordedVertexFloats = 17;
inline constexpr int kRecordedStages = 2;

struct RecordedDraw {
  // 0: a clear (clearMask of GL's buffer bits); else the GL primitive.
  uint32_t mode = 0;
  uint32_t clearMask = 0;
  float clearColor[4] = {};
  float clearDepth = 1;
  // GL's own values, as the back end set them.
  uint32_t depthTest = 0, depthWrite = 1, depthFunc = 0;
  uint32_t blend = 0, blendSrc = 0, blendDst = 0, blendEquation = 0;
  uint32_t cullFace = 0;  // 0: no culling
  uint32_t frontFace = 0;
  uint32_t polygonMode = 0;
  uint32_t alphaTest = 0;  // 0: off, else the comparison as a CompareFunc
  float alphaRef = 0;      // 0..255
  uint32_t fog = 0;
  float fogColor[4] = {};
  int32_t texture[kRecordedStages] = {-1, -1};  // into RecordedFrame::textures; -1: none
  // GL's minification and magnification filters and s and t wrapping, by stage.
  uint32_t sampler[kRecordedStages][4] = {};
  std::vector<float> vertices;    // kRecordedVertexFloats each
  std::vector<uint32_t> indices;  // empty: the vertices in order
};

struct RecordedTexture {
  int32_t width = 0, height = 0, levels = 0;
  std::vector<uint8_t> texels;  // BGRA, every level from the largest, bottom row first
};

struct RecordedFrame {
  int32_t width = 0, height = 0;
  std::vector<RecordedTexture> textures;
  std::vector<RecordedDraw> draws;
};

// Bytes of a texture's whole mip chain.
size_t RecordedTexelBytes(int width, int height, int levels);

std::string EncodeRecordedFrame(const RecordedFrame& frame);
// False (and why) for anything but a whole, consistent record.
bool DecodeRecordedFrame(std::string_view bytes, RecordedFrame& frame, std::string& error);
