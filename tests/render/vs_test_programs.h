// Vertex-shader programs with hand-computed results, shared by the
// interpreter's unit tests and the GLSL comparison on OpenGL.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/vs_interpreter.h"

namespace vstest {

// The expected result of rcp and rsq for zero, and negated, of log for zero.
constexpr float kInf = std::numeric_limits<float>::infinity();

// The output registers by number: 0 oPos, 1 oD0, 2 oD1, 3-10 oT0-oT7, 11 oFog
// (its value in x).
enum Output { kPos = 0, kD0 = 1, kD1 = 2, kT0 = 3, kT1, kT2, kT3, kFog = 11, kOutputCount = 12 };

// Fog is widened with zeros, so an expected fog value needs zeros in y, z and w. Numbers 3 to 10
// map to oT[0] to oT[7]; nothing checks for a number outside the enum.
inline Vec4 OutputOf(const VsOutputs& o, int which) {
  if (which == kPos) return o.oPos;
  if (which == kD0) return o.oD0;
  if (which == kD1) return o.oD1;
  if (which == kFog) return {o.oFog, 0, 0, 0};
  return o.oT[which - kT0];
}

// The names stand in the order of the Output numbers, and the index is not checked.
inline const char* OutputName(int which) {
  static const char* const kNames[] = {"oPos", "oD0", "oD1", "oT0", "oT1", "oT2",
                                       "oT3",  "oT4", "oT5", "oT6", "oT7", "oFog"};
  return kNames[which];
}

struct Expect {
  int output;
  Vec4 value;
};

struct Program {
  const char* name;
  // Without a version line the text gets "vs.1.1", and "mov oPos, v0" unless
  // it writes oPos itself.
  const char* body;
  // Holds for the standard registers only. Outputs left out of the list are not checked by the
  // interpreter's test.
  std::vector<Expect> expects;
};

// The search for oPos is plain text and case-sensitive. An empty body becomes a version line and
// "mov oPos, v0", while a body that brings its own version line is returned untouched and has to
// write oPos itself.
inline std::string SourceOf(const Program& p) {
  std::string body = p.body;
  if (body.compare(0, 3, "vs.") == 0) return body;
  return std::string("vs.1.1\n") +
         (body.find("oPos") == std::string::npos ? "mov oPos, v0\n" : "") + body;
}

// The inputs and constants every program runs with.
struct Registers {
  Vec4 v[kVsInputCount];
  Vec4 c[kVsConstantCount];
};

// The expected values in Programs() are worked out from these numbers, so changing one means
// recalculating the entries that use it.
inline Registers StandardRegisters() {
  Registers r;
  r.v[0] = {1, 2, 3, 4};
  r.v[1] = {0.5f, -1, 2, 0.25f};
  r.v[2] = {-2, 0, 1.5f, 8};
  // The fractions and the sign matter for a0, which takes the floor: 3.7 gives 3 and -1.2 gives
  // -2.
  r.v[3] = {3.7f, -1.2f, 0, 2};
  for (int i = 4; i < kVsInputCount; ++i) r.v[i] = {static_cast<float>(i), 0, 0, 1};
  // As matrix rows, c0 to c3 turn v0 = (1, 2, 3, 4) into (1, 4, 9, 10): three scaled components
  // and, from the row of ones, their sum.
  r.c[0] = {1, 0, 0, 0};
  r.c[1] = {0, 2, 0, 0};
  r.c[2] = {0, 0, 3, 0};
  r.c[3] = {1, 1, 1, 1};
  r.c[4] = {2, 3, 4, 5};
  r.c[5] = {-1, 0.5f, 0, 10};
  for (int i = 6; i < kVsConstantCount; ++i) {
    float f = static_cast<float>(i);
    // x names the register, which shows where a relative read landed: c7 is (7, -7, 3.5, 1).
    r.c[i] = {f, -f, 0.5f * f, 1};
  }
  return r;
}

// Equal within a relative tolerance; infinities must match exactly.
inline bool Near(float a, float b, float relative) {
  // Infinities are settled first, because subtracting two equal ones gives NaN and the comparison
  // below would fail.
  if (std::isinf(a) || std::isinf(b)) return a == b;
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // The fixed 1e-6 keeps the test usable around zero, where the relative part vanishes. With a
  // relative tolerance of 1e-4, a result of 40 may be off by about 0.004.
  return std::fabs(a - b) <= 1e-6f + relative * std::fmax(std::fabs(a), std::fabs(b));
}

// The table is built on the first call and shared by reference afterwards. Both tests run every
// entry, so a new program is checked by the interpreter and on OpenGL without further code.
inline const std::vector<Program>& Programs() {
  // Some entries fix edge cases. A relative read outside the constants gives zeros: with a0 = 10,
  // c[a0.x + 90] means c100, so adding v0 yields v0. A def applies to the whole program, even to a
  // mov placed before it, and to relative reads. lit keeps its power just below 128, so 2 to the
  // power 200 gives 3.39e38 instead of infinity. A macro may write its own source, because the
  // rows are all computed from the old value. log and rsq use the absolute value: log of -2 is 1.
  static const std::vector<Program> kPrograms = {
      {"mov", "mov oT0, v1", {{kT0, {0.5f, -1, 2, 0.25f}}}},
      {"add", "mov r0, v1\nadd oT0, v0, r0", {{kT0, {1.5f, 1, 5, 4.25f}}}},
      {"sub", "mov r0, v1\nsub oT0, v0, r0", {{kT0, {0.5f, 3, 1, 3.75f}}}},
      {"mul", "mul oT0, v0, c4", {{kT0, {2, 6, 12, 20}}}},
      {"mad", "mad oT0, v0, c4, v0", {{kT0, {3, 8, 15, 24}}}},
      {"dp3 and dp4",
       "dp3 oT0, v0, c4\ndp4 oT1, v0, c4",
       {{kT0, {20, 20, 20, 20}}, {kT1, {40, 40, 40, 40}}}},
      {"rcp",
       "rcp r0.x, v1.w\nrcp r0.y, v2.y\nrcp r0.z, v0.x\nrcp r0.w, v1.x\nmov oT0, r0\nrcp oT1, v1",
       {{kT0, {4, kInf, 1, 2}}, {kT1, {4, 4, 4, 4}}}},
      {"rsq",
       "rsq r0.x, v0.w\nrsq r0.y, v1.y\nrsq r0.z, v2.y\nrsq r0.w, v2.w\nmov oT0, r0",
       {{kT0, {0.5f, 1, kInf, 0.35355339f}}}},
      {"min and max",
       "mov r0, v1\nmin oT0, v0, r0\nmax oT1, r0, v0",
       {{kT0, {0.5f, -1, 2, 0.25f}}, {kT1, {1, 2, 3, 4}}}},
      {"slt and sge",
       "slt oT0, v1, c5\nsge oT1, v1, c5\nsge oT2, v0, v0\nslt oT3, v0, v0",
       {{kT0, {0, 1, 0, 1}}, {kT1, {1, 0, 1, 0}}, {kT2, {1, 1, 1, 1}}, {kT3, {0, 0, 0, 0}}}},
      {"exp",
       "exp oT0, v3.x\nexp oT1, v1.y",
       {{kT0, {12.996038f, 12.996038f, 12.996038f, 12.996038f}}, {kT1, {0.5f, 0.5f, 0.5f, 0.5f}}}},
      {"expp",
       "expp oT0, v3.x\nexpp oT1, v3.y",
       {{kT0, {8, 0.7f, 12.996038f, 1}}, {kT1, {0.25f, 0.8f, 0.43527528f, 1}}}},
      {"log",
       "log oT0, v0.w\nlog oT1, v1.y\nlog oT2, v2.y\nlog oT3, v2.x",
       {{kT0, {2, 2, 2, 2}},
        {kT1, {0, 0, 0, 0}},
        {kT2, {-kInf, -kInf, -kInf, -kInf}},
        {kT3, {1, 1, 1, 1}}}},
      {"logp",
       "logp oT0, v3.x\nlogp oT1, v0.w\nlogp oT2, v2.y\nlogp oT3, v1.x",
       {{kT0, {1, 1.85f, 1.8875253f, 1}},
        {kT1, {2, 1, 2, 1}},
        {kT2, {-kInf, 1, -kInf, 1}},
        {kT3, {-1, 1, -1, 1}}}},
      {"lit",
       "def c10, 0.5, 0.25, 0, 2\ndef c11, -0.5, 0.8, 0, 2\ndef c12, 0.5, -0.2, 0, 2\n"
       "def c13, 0.7, 2, 0, 200\ndef c14, 0.7, 0.5, 0, -3\n"
       "lit oT0, c10\nlit oT1, c11\nlit oT2, c12\nlit oT3, c13\nlit oD0, c14",
       {{kT0, {1, 0.5f, 0.0625f, 1}},
        {kT1, {1, 0, 0, 1}},
        {kT2, {1, 0.5f, 0, 1}},
        {kT3, {1, 0.7f, 3.3936373e38f, 1}},
        {kD0, {1, 0.7f, 1, 1}}}},  // (1, 0.7, 8, 1) saturated
      {"lit power below zero", "def c14, 0.7, 0.5, 0, -3\nlit oT0, c14", {{kT0, {1, 0.7f, 8, 1}}}},
      {"dst", "dst oT0, v0, c4", {{kT0, {1, 6, 3, 5}}}},
      {"frc", "frc oT0, v3", {{kT0, {0.7f, 0.8f, 0, 0}}}},
      {"m4x4", "m4x4 oPos, v0, c0", {{kPos, {1, 4, 9, 10}}}},
      {"m4x3", "m4x3 oT0, v0, c0", {{kT0, {1, 4, 9, 0}}}},
      {"m3x4", "m3x4 oT0, v0, c0", {{kT0, {1, 4, 9, 6}}}},
      {"m3x3", "m3x3 oT0, v0, c4", {{kT0, {20, 0, 3, 0}}}},
      {"m3x2", "m3x2 oT0, v0, c4", {{kT0, {20, 0, 0, 0}}}},
      {"macro onto its own source",
       "mov r0, v0\nm4x4 r0, r0, c0\nmov oT0, r0",
       {{kT0, {1, 4, 9, 10}}}},
      {"macro rows from temporaries",
       "mov r8, c0\nmov r9, c1\nmov r10, c2\nmov r11, c3\nm4x4 oT0, v0, r8",
       {{kT0, {1, 4, 9, 10}}}},
      {"swizzles",
       "mov oT0, v0.wzyx\nmov oT1, v0.x\nmov oT2, v0.yz\nmov oT3, v0.xyw",
       {{kT0, {4, 3, 2, 1}}, {kT1, {1, 1, 1, 1}}, {kT2, {2, 3, 3, 3}}, {kT3, {1, 2, 4, 4}}}},
      {"write masks",
       "mov r0, c4\nmov r0.xz, v0\nmov r0.w, v1\nmov oT0, r0\nmov oT1.yw, v0",
       {{kT0, {1, 3, 3, 0.25f}}, {kT1, {0, 2, 0, 4}}}},
      {"negation",
       "add oT0, v0, -c4\nmov oT1, -v1.wzyx\nmad oT2, -v0, c4.x, -v0",
       {{kT0, {-1, -1, -1, -1}}, {kT1, {-0.25f, -2, 1, -0.5f}}, {kT2, {-3, -6, -9, -12}}}},
      {"relative addressing",
       "mov a0.x, v3.x\nmov oT0, c[a0.x + 4]\nmov oT1, c[5 + a0.x]\nmov oT2, -c[a0.x].x",
       {{kT0, {7, -7, 3.5f, 1}}, {kT1, {8, -8, 4, 1}}, {kT2, {-1, -1, -1, -1}}}},
      {"relative addressing outside the constants",
       "mov a0.x, v3.y\nmov oT0, c[a0.x + 6]\nmov oD0, c[a0.x + 1]\n"
       "mov a0.x, c5.w\nadd oT1, c[a0.x + 90], v0\nmov oT2, c[a0.x + 85]",
       {{kT0, {2, 3, 4, 5}}, {kD0, {0, 0, 0, 0}}, {kT1, {1, 2, 3, 4}}, {kT2, {95, -95, 47.5f, 1}}}},
      {"relative macro rows",
       "mov a0.x, v1.y\nm4x4 oT0, v0, c[a0.x + 1]\nm4x4 oT1, v0, c[a0.x + 94]",
       {{kT0, {1, 4, 9, 10}}, {kT1, {50.5f, 51, 51.5f, 0}}}},
      {"def overrides the application's constants",
       "def c4, 9, 8, 7, 6\ndef c7, 1.5, -2.5, 1e3, 0.125\nmov oT0, c4\n"
       "mov a0.x, v3.x\nmov oT1, c[a0.x + 4]\nmov oT2, c20\ndef c20, 1, 2, 3, 4",
       {{kT0, {9, 8, 7, 6}}, {kT1, {1.5f, -2.5f, 1000, 0.125f}}, {kT2, {1, 2, 3, 4}}}},
      {"unwritten outputs keep their defaults",
       "",
       {{kPos, {1, 2, 3, 4}},
        {kD0, {1, 1, 1, 1}},
        {kD1, {1, 1, 1, 1}},
        {kT0, {0, 0, 0, 0}},
        {kFog, {1, 0, 0, 0}}}},
      {"colours and fog are saturated",
       "mov oD0, v1\nmul oD1, v0, c4\nmov oFog.x, v1.y\nmov oPts.x, v0.x",
       {{kD0, {0.5f, 0, 1, 0.25f}}, {kD1, {1, 1, 1, 1}}, {kFog, {0, 0, 0, 0}}}},
      {"fog takes x", "mov oFog, v1.w", {{kFog, {0.25f, 0, 0, 0}}}},
      {"vs.1.0",
       "vs.1.0\nmov oPos, v2\nadd oT0, v0, v0",
       {{kPos, {-2, 0, 1.5f, 8}}, {kT0, {2, 4, 6, 8}}}},
      {"comments, blank lines and capitals",
       "; lighting\n\n  MOV oT0, V0 // copy\nAdd oT1, v0, C[4] ; sum\n// end",
       {{kT0, {1, 2, 3, 4}}, {kT1, {3, 5, 7, 9}}}},
  };
  // The OpenGL test also runs these programs on two altered input sets. The values listed here do
  // not apply to those; there the interpreter supplies the expected result.
  return kPrograms;
}

}  // namespace vstest
