// GLSL for the fixed-function pipeline: the state that shapes a program,
// packed into a key, and the vertex and fragment shaders made from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "render/render_types.h"

// One stage of the texture combiner as the fragment shader sees it.
struct GlStageKey {
  uint8_t colorOp = 0;  // TextureOp; 0 ends the combiner
  uint8_t colorArg1 = 0, colorArg2 = 0;
  uint8_t alphaOp = 0;
  uint8_t alphaArg1 = 0, alphaArg2 = 0;
  uint8_t textureBound = 0;
  uint8_t coordSet = 0;          // texture-coordinate set read
  uint8_t cameraNormal = 0;      // coordinates generated from the camera-space normal
  uint8_t transformCount = 0;    // TextureTransform count, 0 = none
  bool operator==(const GlStageKey&) const = default;
};

struct GlProgramKey {
  uint32_t vertexShaderId = 0;  // 0: fixed-function vertex processing
  uint32_t fvf = 0;             // fixed function only
  uint8_t lighting = 0;
  uint8_t lightsEnabled = 0;    // bit per light
  uint8_t pointLights = 0;      // bit per light: point (else directional)
  uint8_t specular = 0;
  uint8_t fog = 0;
  uint8_t alphaTest = 0;
  uint8_t alphaFunc = 0;        // CompareFunc
  std::array<GlStageKey, kMaxTextureStages> stages{};
  bool operator==(const GlProgramKey&) const = default;
};

struct GlProgramKeyHash {
  size_t operator()(const GlProgramKey& k) const;
};

// The fixed-function vertex shader for a key.
std::string GenerateFixedVertexShader(const GlProgramKey& key);
// The fragment shader for a key: texture stages, specular add, fog, alpha test.
std::string GenerateFragmentShader(const GlProgramKey& key);
