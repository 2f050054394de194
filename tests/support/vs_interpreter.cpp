/*
 * Runs an assembled vertex shader on the CPU, one vertex at a time. A Machine holds the registers,
 * Execute is called once for each instruction in program order, and Outputs converts the final
 * registers into the result. An instruction reads its sources through swizzle and negation, works
 * out all four components in a temporary, and only then writes those the mask selects. A register
 * can therefore be source and destination at once.
 */
#include "support/vs_interpreter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

struct V {
  float c[4];
};

constexpr float kInfinity = std::numeric_limits<float>::infinity();

V Load(const Vec4& v) { return {{v.x, v.y, v.z, v.w}}; }
Vec4 Store(const V& v) { return {v.c[0], v.c[1], v.c[2], v.c[3]}; }
V Splat(float f) { return {{f, f, f, f}}; }
float Dot3(const V& a, const V& b) { return a.c[0] * b.c[0] + a.c[1] * b.c[1] + a.c[2] * b.c[2]; }
float Dot4(const V& a, const V& b) { return Dot3(a, b) + a.c[3] * b.c[3]; }
float Saturate(float f) { return std::clamp(f, 0.0f, 1.0f); }

// Zero of either sign gives +infinity, where plain division would turn -0 into -infinity.
float Rcp(float x) { return x == 1.0f ? 1.0f : x == 0.0f ? kInfinity : 1.0f / x; }

// The sign is dropped first, so -4 gives 0.5.
float Rsq(float x) {
  x = std::fabs(x);
  return x == 1.0f ? 1.0f : x == 0.0f ? kInfinity : 1.0f / std::sqrt(x);
}

float Log(float x) {
  x = std::fabs(x);
  return x == 0.0f ? -kInfinity : std::log2(x);
}

// Partial-precision log: exponent and mantissa come from the float's bits.
V Logp(float x) {
  x = std::fabs(x);
  if (x == 0.0f) return {{-kInfinity, 1.0f, -kInfinity, 1.0f}};
  auto bits = std::bit_cast<std::uint32_t>(x);
  float exponent = static_cast<float>(static_cast<int>((bits >> 23) & 255) - 127);
  // Setting the exponent bits to 127 puts the mantissa in 1 up to 2. For x = 10 the exponent is 3
  // and the mantissa 1.25, since 1.25 * 8 = 10.
  float mantissa = std::bit_cast<float>((bits & 0x7fffffu) | 0x3f800000u);
  return {{exponent, mantissa, std::log2(x), 1.0f}};
}

// For x = 2.5 this gives 4, 0.5, about 5.66 and 1; floor keeps the fraction non-negative for
// negative x too.
V Expp(float x) {
  float f = std::floor(x);
  return {{std::exp2(f), x - f, std::exp2(x), 1.0f}};
}

// Lighting coefficients: (1, diffuse, specular, 1) with the power kept inside
// the range the hardware supports.
V Lit(const V& s) {
  V d{{1.0f, 0.0f, 0.0f, 1.0f}};
  constexpr float kMaxPower = 127.9961f;
  float power = std::clamp(s.c[3], -kMaxPower, kMaxPower);
  // Specular needs both x and y above zero, which also keeps log2 away from zero and negative
  // values. A source of x = 0.5, y = 0.5, w = 2 gives (1, 0.5, 0.25, 1).
  if (s.c[0] > 0.0f) {
    d.c[1] = s.c[0];
    if (s.c[1] > 0.0f) d.c[2] = std::exp2(power * std::log2(s.c[1]));
  }
  return d;
}

// The clamp comes before the cast because converting a float that int cannot hold is undefined.
// For example 2.7 gives 2 and -0.5 gives -1.
int Address(float x) {
  float f = std::floor(x);
  if (!(f >= -1024.0f)) return -1024;  // also NaN
  return static_cast<int>(std::min(f, 1024.0f));
}

// Keeps pointers to the inputs and constants without copying them, so both arrays must outlive the
// machine.
class Machine {
 public:
  Machine(const VsProgram& program, const Vec4* inputs, const Vec4* constants)
      : inputs_(inputs), constants_(constants), hasDefs_(!program.defs.empty()) {
    // The constants are copied only when the program has defs to lay over them; otherwise Read
    // goes to the caller's array.
    if (hasDefs_) {
      for (int i = 0; i < kVsConstantCount; ++i) defined_[i] = Load(constants[i]);
      for (const VsConstantDef& d : program.defs) defined_[d.index] = Load(d.value);
    }
  }

  void Execute(const VsInstruction& ins);
  VsOutputs Outputs() const;

 private:
  V Read(const VsSource& src, int rowOffset = 0) const;
  V* Target(const VsDestination& dst);

  const Vec4* inputs_;
  const Vec4* constants_;
  bool hasDefs_;
  V defined_[kVsConstantCount];  // constants with the defs applied (only when there are defs)
  V temps_[kVsTempCount] = {};
  int a0_ = 0;
  V pos_{{0, 0, 0, 1}};
  V colors_[2] = {{{1, 1, 1, 1}}, {{1, 1, 1, 1}}};
  V texCoords_[kVsTexCoordCount] = {};
  V fog_{{1, 1, 1, 1}};
  V pointSize_{};
};

// Finds the register, then applies the swizzle, then the negation. rowOffset steps to the
// following registers for the matrix opcodes: with index 4, rowOffset 1 and a0 = 3, a relative
// read takes c8.
V Machine::Read(const VsSource& src, int rowOffset) const {
  V raw{};
  int index = src.index + rowOffset;
  switch (src.file) {
    case VsRegisterFile::Temp: raw = temps_[index]; break;
    case VsRegisterFile::Input: raw = Load(inputs_[index]); break;
    case VsRegisterFile::Constant:
      if (src.relative) index += a0_;
      if (index >= 0 && index < kVsConstantCount)
        raw = hasDefs_ ? defined_[index] : Load(constants_[index]);
      break;
    default: break;  // the assembler lets no other register be read
  }
  V out;
  for (int i = 0; i < 4; ++i)
    out.c[i] = src.negate ? -raw.c[src.swizzle[i]] : raw.c[src.swizzle[i]];
  return out;
}

// Null means the register file cannot be written this way, and Execute then drops the result. The
// address register is an int, so Execute deals with it before calling this.
V* Machine::Target(const VsDestination& dst) {
  switch (dst.file) {
    case VsRegisterFile::Temp: return &temps_[dst.index];
    case VsRegisterFile::Position: return &pos_;
    case VsRegisterFile::Color: return &colors_[dst.index];
    case VsRegisterFile::TexCoord: return &texCoords_[dst.index];
    case VsRegisterFile::Fog: return &fog_;
    case VsRegisterFile::PointSize: return &pointSize_;
    default: return nullptr;
  }
}

void Machine::Execute(const VsInstruction& ins) {
  V a = ins.sourceCount > 0 ? Read(ins.src[0]) : V{};
  // Relies on the order of VsOpcode: an opcode after M4x4 that used b would compute with zeros.
  // The matrix opcodes read their second source row by row instead.
  V b = ins.sourceCount > 1 && ins.op < VsOpcode::M4x4 ? Read(ins.src[1]) : V{};
  V c = ins.sourceCount > 2 ? Read(ins.src[2]) : V{};
  V t{};
  auto each = [&](auto f) {
    for (int i = 0; i < 4; ++i) t.c[i] = f(a.c[i], b.c[i], c.c[i]);
  };
  // Component i is the dot product with the i-th register from the second source on; components
  // past count stay 0.
  auto rows = [&](int count, bool three) {
    for (int i = 0; i < count; ++i) {
      V row = Read(ins.src[1], i);
      t.c[i] = three ? Dot3(a, row) : Dot4(a, row);
    }
  };
  switch (ins.op) {
    case VsOpcode::Mov: t = a; break;
    case VsOpcode::Add: each([](float x, float y, float) { return x + y; }); break;
    case VsOpcode::Sub: each([](float x, float y, float) { return x - y; }); break;
    case VsOpcode::Mul: each([](float x, float y, float) { return x * y; }); break;
    case VsOpcode::Mad: each([](float x, float y, float z) { return x * y + z; }); break;
    case VsOpcode::Dp3: t = Splat(Dot3(a, b)); break;
    case VsOpcode::Dp4: t = Splat(Dot4(a, b)); break;
    case VsOpcode::Rcp: t = Splat(Rcp(a.c[3])); break;
    case VsOpcode::Rsq: t = Splat(Rsq(a.c[3])); break;
    case VsOpcode::Min: each([](float x, float y, float) { return y < x ? y : x; }); break;
    case VsOpcode::Max: each([](float x, float y, float) { return x < y ? y : x; }); break;
    case VsOpcode::Slt: each([](float x, float y, float) { return x < y ? 1.0f : 0.0f; }); break;
    case VsOpcode::Sge: each([](float x, float y, float) { return x >= y ? 1.0f : 0.0f; }); break;
    case VsOpcode::Exp: t = Splat(std::exp2(a.c[3])); break;
    case VsOpcode::Expp: t = Expp(a.c[3]); break;
    case VsOpcode::Log: t = Splat(Log(a.c[3])); break;
    case VsOpcode::Logp: t = Logp(a.c[3]); break;
    case VsOpcode::Lit: t = Lit(a); break;
    // With a = (-, d*d, d*d, -) and b = (-, 1/d, -, 1/d) the result is (1, d, d*d, 1/d), the terms
    // for distance attenuation.
    case VsOpcode::Dst: t = {{1.0f, a.c[1] * b.c[1], a.c[2], b.c[3]}}; break;
    case VsOpcode::Frc: each([](float x, float, float) { return x - std::floor(x); }); break;
    case VsOpcode::M4x4: rows(4, false); break;
    case VsOpcode::M4x3: rows(3, false); break;
    case VsOpcode::M3x4: rows(4, true); break;
    case VsOpcode::M3x3: rows(3, true); break;
    case VsOpcode::M3x2: rows(2, true); break;
  }
  // Takes x of the result whatever the write mask says.
  if (ins.dst.file == VsRegisterFile::Address) {
    a0_ = Address(t.c[0]);
    return;
  }
  V* target = Target(ins.dst);
  if (!target) return;
  // Bit 0 of the mask is x and bit 3 is w, so a mask of 5 writes x and z and leaves y and w as
  // they were.
  for (int i = 0; i < 4; ++i)
    if (ins.dst.writeMask & (1 << i)) target->c[i] = t.c[i];
}

VsOutputs Machine::Outputs() const {
  VsOutputs out;
  out.oPos = Store(pos_);
  // Saturates copies at the end, so instructions write and keep unclamped values while the program
  // runs.
  V d0 = colors_[0], d1 = colors_[1];
  for (int i = 0; i < 4; ++i) {
    d0.c[i] = Saturate(d0.c[i]);
    d1.c[i] = Saturate(d1.c[i]);
  }
  out.oD0 = Store(d0);
  out.oD1 = Store(d1);
  for (int i = 0; i < kVsTexCoordCount; ++i) out.oT[i] = Store(texCoords_[i]);
  out.oFog = Saturate(fog_.c[0]);
  return out;
}

}  // namespace

// A new Machine for each call means no register value carries over from one vertex to the next.
VsOutputs RunVertexShader(const VsProgram& program, const Vec4 inputs[kVsInputCount],
                          const Vec4 constants[kVsConstantCount]) {
  Machine machine(program, inputs, constants);
  for (const VsInstruction& ins : program.instructions) machine.Execute(ins);
  return machine.Outputs();
}
