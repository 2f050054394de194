// The state vocabulary of the renderer: Direct3D 8's fixed-function model with
// our own names. Every back end gives these states the meaning Direct3D gives
// them (row vectors, left-handed, depth 0..1, screen origin top-left, culling by
// on-screen winding, pixel centres on integer coordinates, v = 0 at the top row).
#pragma once

#include <cstdint>

#include "math/math3d.h"

// 0xAARRGGBB, as vertex colours and the clear colour are packed.
using PackedColor = uint32_t;
inline constexpr PackedColor MakeArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

struct ColorF {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const ColorF&) const = default;
};

enum class PrimitiveType : uint8_t {
  PointList = 1,
  LineList,
  LineStrip,
  TriangleList,
  TriangleStrip,
  TriangleFan,
};

// Number of vertices (or indices) that `count` primitives of a type consume.
inline int VerticesForPrimitives(PrimitiveType type, int count) {
  switch (type) {
    case PrimitiveType::PointList: return count;
    case PrimitiveType::LineList: return count * 2;
    case PrimitiveType::LineStrip: return count > 0 ? count + 1 : 0;
    case PrimitiveType::TriangleList: return count * 3;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: return count > 0 ? count + 2 : 0;
  }
  return 0;
}

// Flexible vertex format bits. Elements lie in memory in this order: position
// (3 floats; 4 with XyzRhw: x, y in pixels, z 0..1, reciprocal w), normal (3
// floats), diffuse colour (PackedColor), specular colour (PackedColor), then
// the texture-coordinate sets (2 floats each).
inline constexpr uint32_t kFvfXyz = 1u << 0;
inline constexpr uint32_t kFvfXyzRhw = 1u << 1;
inline constexpr uint32_t kFvfNormal = 1u << 2;
inline constexpr uint32_t kFvfDiffuse = 1u << 3;
inline constexpr uint32_t kFvfSpecular = 1u << 4;
inline constexpr int kFvfTexCountShift = 8;
inline constexpr uint32_t kFvfTexCountMask = 0xFu << kFvfTexCountShift;
inline constexpr uint32_t kFvfTex0 = 0u << kFvfTexCountShift;
inline constexpr uint32_t kFvfTex1 = 1u << kFvfTexCountShift;
inline constexpr uint32_t kFvfTex2 = 2u << kFvfTexCountShift;
inline constexpr uint32_t kFvfTex3 = 3u << kFvfTexCountShift;
inline constexpr int FvfTexCount(uint32_t fvf) {
  return static_cast<int>((fvf & kFvfTexCountMask) >> kFvfTexCountShift);
}
// Bytes per vertex of a format.
int FvfStride(uint32_t fvf);

enum class RenderState : uint8_t {
  ZEnable,              // bool
  ZWriteEnable,         // bool
  ZFunc,                // CompareFunc
  AlphaTestEnable,      // bool
  AlphaRef,             // 0..255
  AlphaFunc,            // CompareFunc
  AlphaBlendEnable,     // bool
  SrcBlend,             // BlendFactor
  DestBlend,            // BlendFactor
  BlendOp,              // BlendOp
  CullMode,             // CullMode
  FillMode,             // FillMode
  Lighting,             // bool
  Ambient,              // PackedColor
  SpecularEnable,       // bool
  FogEnable,            // bool
  FogColor,             // PackedColor
  FogVertexMode,        // FogMode; accepted: fog on is always linear per vertex
  FogStart,             // float bits (SetRenderStateFloat)
  FogEnd,               // float bits
  DitherEnable,         // bool; accepted, no effect
  Clipping,             // bool
  StencilEnable,        // bool; no stencil is used, accepted
  EdgeAntialias,        // bool; accepted, no effect
  ClipPlaneEnable,      // bit mask; user clip planes are not used, accepted
  VertexBlend,          // 0 = off; accepted, no effect
  IndexedVertexBlendEnable,  // bool; accepted, no effect
  SoftwareVertexProcessing,  // bool; accepted, no effect
  TextureFactor,        // PackedColor
  Count
};

enum class CompareFunc : uint32_t {
  Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always
};
enum class BlendFactor : uint32_t {
  Zero = 1, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DestAlpha, InvDestAlpha,
  DestColor, InvDestColor, SrcAlphaSat
};
enum class BlendOp : uint32_t { Add = 1, Subtract, RevSubtract, Min, Max };
// Which on-screen winding is culled; CounterClockwise culls faces whose
// vertices run counter-clockwise as seen on the screen.
enum class CullMode : uint32_t { None = 1, Clockwise, CounterClockwise };
enum class FillMode : uint32_t { Point = 1, Wireframe, Solid };
enum class FogMode : uint32_t { None = 0, Linear = 3 };

inline constexpr int kMaxTextureStages = 4;

enum class StageState : uint8_t {
  ColorOp,               // TextureOp
  ColorArg1,             // TextureArg
  ColorArg2,
  AlphaOp,
  AlphaArg1,
  AlphaArg2,
  TexCoordIndex,         // set index | kTexCoordCameraSpaceNormal
  MinFilter,             // TextureFilter
  MagFilter,
  MipFilter,
  TextureTransformFlags, // TextureTransform
  AddressU,              // TextureAddress
  AddressV,
  Count
};

enum class TextureOp : uint32_t {
  Disable = 1,
  SelectArg1,
  SelectArg2,
  Modulate,
  Modulate2x,
  Modulate4x,
  Add,
  AddSigned,
  Subtract,
  BlendTextureAlpha,
  BlendDiffuseAlpha,
  BlendCurrentAlpha,
};
enum class TextureArg : uint32_t { Diffuse = 0, Current = 1, Texture = 2, TFactor = 3, Specular = 4 };
// Generated texture coordinates: the camera-space normal as (u, v, w).
inline constexpr uint32_t kTexCoordCameraSpaceNormal = 1u << 16;
enum class TextureFilter : uint32_t { None = 0, Point = 1, Linear = 2 };
// Texture-coordinate transform: Disable, or the number of output components.
enum class TextureTransform : uint32_t { Disable = 0, Count1 = 1, Count2 = 2, Count3 = 3, Count4 = 4 };
enum class TextureAddress : uint32_t { Wrap = 1, Mirror, Clamp };

enum class TransformType : uint8_t {
  World, View, Projection, Texture0, Texture1, Texture2, Texture3, Count
};
inline TransformType TextureTransformOf(int stage) {
  return static_cast<TransformType>(static_cast<int>(TransformType::Texture0) + stage);
}

inline constexpr int kMaxLights = 8;
enum class LightType : uint32_t { Point = 1, Spot, Directional };

struct Light {
  LightType type = LightType::Directional;
  ColorF diffuse;
  ColorF specular;
  ColorF ambient;
  Vec3 position;
  Vec3 direction{0, 0, 1};
  float range = 0;
  float falloff = 0;
  float attenuation0 = 0;  // constant
  float attenuation1 = 0;  // linear
  float attenuation2 = 0;  // quadratic
  float theta = 0;
  float phi = 0;
  bool operator==(const Light&) const = default;
};

struct Material {
  ColorF diffuse;
  ColorF ambient;
  ColorF specular;
  ColorF emissive;
  float power = 0;
  bool operator==(const Material&) const = default;
};

// Area of the render target drawn into, in pixels from the top-left corner.
struct Viewport {
  int x = 0, y = 0, width = 0, height = 0;
  float minZ = 0, maxZ = 1;
  bool operator==(const Viewport&) const = default;
};

// Clear flags.
inline constexpr uint32_t kClearTarget = 1u << 0;
inline constexpr uint32_t kClearZBuffer = 1u << 1;
inline constexpr uint32_t kClearStencil = 1u << 2;

enum class TextureFormat : uint8_t {
  Argb8888,  // 4 bytes per texel: blue, green, red, alpha
  Xrgb8888,  // the same, alpha ignored (reads as 255)
  Argb4444,  // 16-bit word per texel: alpha in the top 4 bits, then red, green, blue
};
int BytesPerTexel(TextureFormat format);

// One element of a vertex shader's input declaration: the next element of the
// stream's vertex goes to input register `reg` (v0..v15).
enum class VertexElementType : uint8_t {
  Float1, Float2, Float3, Float4,
  Color,   // PackedColor, read as (r, g, b, a) in 0..1
  UByte4,  // four bytes as 0..255
};
struct VertexElement {
  int stream = 0;
  int reg = 0;
  VertexElementType type = VertexElementType::Float3;
};
int VertexElementSize(VertexElementType type);

// Result codes of the graphics layer; the error report writes their text.
inline constexpr int32_t kGfxOk = 0;
inline constexpr int32_t kGfxErrorFail = -1;
inline constexpr int32_t kGfxErrorOutOfVideoMemory = -2;
inline constexpr int32_t kGfxErrorInvalidCall = -3;
inline constexpr int32_t kGfxErrorDeviceLost = -4;
inline constexpr int32_t kGfxErrorOutOfMemory = -5;
// The description of a result code (never longer than 63 characters).
const char* GraphicsErrorText(int32_t code);

inline uint32_t FloatBits(float f) {
  uint32_t u;
  __builtin_memcpy(&u, &f, sizeof u);
  return u;
}
inline float BitsFloat(uint32_t u) {
  float f;
  __builtin_memcpy(&f, &u, sizeof f);
  return f;
}
