// CPU interpreter of assembled vertex shaders: runs a program on one vertex
// with the same results as the GLSL the assembler writes (the Null back end
// and tests use it).
#pragma once

#include "math/math3d.h"
#include "render/vs_assembler.h"

// What one vertex leaves in the output registers. Colours and fog are
// saturated to 0..1; outputs the program never writes keep their defaults
// (oD0 = oD1 = 1, oT* = 0, oFog = 1).
struct VsOutputs {
  Vec4 oPos{0, 0, 0, 1};
  Vec4 oD0{1, 1, 1, 1};
  Vec4 oD1{1, 1, 1, 1};
  Vec4 oT[kVsTexCoordCount];
  float oFog = 1;
};

// Temporaries start at 0 and a0 at 0. mov to a0 stores floor(x) (clamped to
// -1024..1024); a relative read c[a0.x + n] outside c0-c95 gives 0. The
// program's def constants take the place of the matching constants.
VsOutputs RunVertexShader(const VsProgram& program, const Vec4 inputs[kVsInputCount],
                          const Vec4 constants[kVsConstantCount]);
