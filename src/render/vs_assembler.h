// Vertex-shader assembler: DirectX 8 vertex shader assembly (vs.1.0 and
// vs.1.1) parsed into an instruction list for the CPU interpreter and
// translated into a GLSL 3.30 vertex shader for the OpenGL back end.
//
// The GLSL contract with the OpenGL back end:
//   - `layout(location = N) in vec4 vN;` for every input register the program reads;
//   - `uniform vec4 c[96];` (the constant registers) and `uniform vec4 uPosFix;`;
//   - outputs vsD0, vsD1, vsT0..vsT7 (vec4) and vsFog (float); colours and fog
//     are saturated to 0..1; unwritten ones are vsD* = 1, vsT* = 0, vsFog = 1;
//   - gl_Position = (oPos.x + uPosFix.x * oPos.w,
//                    oPos.y * uPosFix.y + uPosFix.z * oPos.w,
//                    oPos.z * 2 - oPos.w, oPos.w),
//     which lets the back end move pixel centres and flip y for render targets
//     and maps Direct3D's depth 0..1 to OpenGL's -1..1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "math/math3d.h"

constexpr int kVsInputCount = 16;
constexpr int kVsConstantCount = 96;
constexpr int kVsTempCount = 12;
constexpr int kVsTexCoordCount = 8;

enum class VsOpcode : std::uint8_t {
  Mov,
  Add,
  Sub,
  Mul,
  Mad,
  Dp3,
  Dp4,
  Rcp,
  Rsq,
  Min,
  Max,
  Slt,
  Sge,
  Exp,
  Expp,
  Log,
  Logp,
  Lit,
  Dst,
  Frc,
  M4x4,
  M4x3,
  M3x4,
  M3x3,
  M3x2
};

enum class VsRegisterFile : std::uint8_t {
  Temp,       // r0-r11
  Input,      // v0-v15
  Constant,   // c0-c95
  Address,    // a0 (only a0.x exists)
  Position,   // oPos
  Color,      // oD0, oD1
  TexCoord,   // oT0-oT7
  Fog,        // oFog (its x is the fog factor)
  PointSize,  // oPts (accepted, not used)
};

struct VsSource {
  VsRegisterFile file = VsRegisterFile::Temp;
  int index = 0;          // for relative reads, the offset n of c[a0.x + n]
  bool relative = false;  // c[a0.x + n]
  bool negate = false;
  std::uint8_t swizzle[4] = {0, 1, 2, 3};  // component read into x, y, z, w
};

struct VsDestination {
  VsRegisterFile file = VsRegisterFile::Temp;
  int index = 0;
  std::uint8_t writeMask = 0xF;  // bit 0 = x ... bit 3 = w
};

struct VsInstruction {
  VsOpcode op = VsOpcode::Mov;
  VsDestination dst;
  VsSource src[3];
  int sourceCount = 0;
  int line = 0;  // 1-based line of the source text
};

// `def cN, x, y, z, w`: inside the program cN reads this value, whatever the
// application set.
struct VsConstantDef {
  int index = 0;
  Vec4 value;
};

struct VsProgram {
  int version = 11;  // 10 for vs.1.0, 11 for vs.1.1
  std::vector<VsInstruction> instructions;
  std::vector<int> inputs;          // input registers read, ascending
  std::vector<VsConstantDef> defs;  // ascending by register, one per register
  std::string glsl;
};

// Assembles shader text. On failure returns false, leaves `out` empty and puts
// every error into `errors`, one "line N: message" per line (no trailing line
// feed). On success `errors` is cleared.
bool AssembleVertexShader(std::string_view source, VsProgram& out, std::string& errors);

// The same for a shader file named by its game path
// ("..\scripts\shaders\water.nvv").
bool AssembleVertexShaderFromFile(std::string_view gamePath, VsProgram& out, std::string& errors);
