/*
 * Checks the assembler's records, GLSL text and error messages, and the interpreter's results,
 * without needing a graphics context. Source text goes through AssembleVertexShader into a
 * VsProgram, which is either inspected directly or run by RunVertexShader on given inputs and
 * constants. The shared program table is compared here with results worked out by hand, which
 * gives the GLSL comparison on OpenGL a checked reference. Other tests pin down rules that the
 * table cannot show, such as rejected source, the limits on register reads and loading from a
 * file.
 */
#include "render/vs_assembler.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/vs_interpreter.h"
#include "render/vs_test_programs.h"
#include "support/temp_dir.h"

namespace {

using vstest::Near;

// Only the outputs an entry lists are compared, but each of those in all four components. The
// tolerance is a hundred times tighter than in the OpenGL comparison.
TEST(VsInterpreter, TableOfProgramsGivesHandComputedResults) {
  vstest::Registers regs = vstest::StandardRegisters();
  for (const vstest::Program& p : vstest::Programs()) {
    SCOPED_TRACE(p.name);
    VsProgram program;
    std::string errors;
    ASSERT_TRUE(AssembleVertexShader(vstest::SourceOf(p), program, errors)) << errors;
    VsOutputs out = RunVertexShader(program, regs.v, regs.c);
    for (const vstest::Expect& e : p.expects) {
      Vec4 got = vstest::OutputOf(out, e.output);
      const float g[4] = {got.x, got.y, got.z, got.w};
      const float w[4] = {e.value.x, e.value.y, e.value.z, e.value.w};
      for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(g[i], w[i], 1e-6f))
            << vstest::OutputName(e.output) << "[" << i << "] = " << g[i] << ", want " << w[i];
    }
  }
}

// The source defines c9 twice, with c2 in between, and uses matrix macros whose rows come from
// constants in two cases and from inputs in the third.
TEST(VsAssembler, RecordsInputsAndDefsAndWritesTheGlslContract) {
  VsProgram program;
  std::string errors;
  ASSERT_TRUE(
      AssembleVertexShader("vs.1.1\ndef c9, 1, 2, 3, 4\ndef c2, 0.5, 0, 0, 1\n"
                           "def c9, 5, 6, 7, 8\nm4x4 oPos, v0, c0\nm3x3 r0, v5, c4\n"
                           "mul oT0, v5, c9\nm3x2 oT1, r0, v12\n",
                           program, errors))
      << errors;
  // m3x2 takes two rows starting at v12, so v13 counts as an input although the source never names
  // it. The list is in rising order without repeats: v5 is read twice and appears once.
  EXPECT_EQ(program.inputs, (std::vector<int>{0, 5, 12, 13}));
  ASSERT_EQ(program.defs.size(), 2u);
  // The definitions come out sorted by register, not in source order, with one entry per register.
  EXPECT_EQ(program.defs[0].index, 2);
  EXPECT_EQ(program.defs[1].index, 9);
  EXPECT_EQ(program.defs[1].value.x, 5);  // the later def wins
  // A macro stays one instruction, and neither the version line nor a def is counted: two macros,
  // the mul and the m3x2 make four.
  EXPECT_EQ(program.instructions.size(), 4u);

  const std::string& g = program.glsl;
  // Searching backwards from position 0 can match only at the very start, so nothing may precede
  // the #version line.
  EXPECT_EQ(g.rfind("#version 330 core\n", 0), 0u);
  for (const char* line :
       {"layout(location = 0) in vec4 v0;", "layout(location = 5) in vec4 v5;",
        "layout(location = 12) in vec4 v12;", "layout(location = 13) in vec4 v13;",
        "uniform vec4 c[96];", "uniform vec4 uPosFix;", "out vec4 vsD0;", "out vec4 vsD1;",
        "out vec4 vsT0;", "out vec4 vsT7;", "out float vsFog;",
        "const vec4 k9 = vec4(5.0, 6.0, 7.0, 8.0);"})
    EXPECT_NE(g.find(line), std::string::npos) << line;
  // Inputs the program does not read are not declared. The semicolon keeps this search from
  // matching v12 or v13.
  EXPECT_EQ(g.find("in vec4 v1;"), std::string::npos);
  const std::string tail =
      "  gl_Position = vec4(oPos.x + uPosFix.x * oPos.w, oPos.y * uPosFix.y + uPosFix.z * oPos.w, "
      "oPos.z * 2.0 - oPos.w, oPos.w);\n}\n";
  // Stops before the subtraction below, which would wrap round for a text shorter than the tail.
  ASSERT_GE(g.size(), tail.size());
  EXPECT_EQ(g.substr(g.size() - tail.size()), tail);
}

TEST(VsAssembler, ErrorsNameTheirLine) {
  // The errors field holds the complete expected text, compared exactly: messages are joined by a
  // newline, with none after the last.
  struct Case {
    const char* source;
    const char* errors;
  };
  const Case kCases[] = {
      {"", "line 1: missing version line (vs.1.0 or vs.1.1)"},
      {"; shader\n\nmov oPos, v0", "line 3: missing version line (vs.1.0 or vs.1.1)"},
      {"vs.2.0\nmov oPos, v0", "line 1: unsupported version 'vs.2.0' (vs.1.0 or vs.1.1)"},
      {"vs.1.1\nmov oPos, v0\nvs.1.1", "line 3: the version line must come first"},
      {"vs.1.1\n\nfoo r0, v0\nmov oPos, v0", "line 3: unknown instruction 'foo'"},
      {"vs.1.1\nmov oPos, q0", "line 2: bad register 'q0'"},
      {"vs.1.1\nmov oPos, r12", "line 2: register index out of range 'r12' (r0-r11)"},
      {"vs.1.1\nmov oPos, v16", "line 2: register index out of range 'v16' (v0-v15)"},
      {"vs.1.1\nmov oPos, c96", "line 2: register index out of range 'c96' (c0-c95)"},
      {"vs.1.1\nmov oPos, c[a0.x + 96]", "line 2: register index out of range 'c96' (c0-c95)"},
      {"vs.1.1\nmov oPos, v0\nmov oT8, v0", "line 3: register index out of range 'oT8' (oT0-oT7)"},
      {"vs.1.1\nmov oPos, v0\nmov oD2, v0", "line 3: register index out of range 'oD2' (oD0-oD1)"},
      {"vs.1.1\nmov oPos, v0\nmov v1, v0", "line 3: cannot write input register 'v1'"},
      {"vs.1.1\nmov oPos, v0\nmov c1, v0", "line 3: cannot write constant register 'c1'"},
      {"vs.1.1\nmov oPos, v0\nmov r0, oPos", "line 3: cannot read output register 'oPos'"},
      {"vs.1.1\nmov oPos, v0\nadd r0, c1, c2",
       "line 3: more than one constant register read in one instruction"},
      {"vs.1.1\nmov oPos, v0\nmad r0, c[a0.x + 1], r0, c1",
       "line 3: more than one constant register read in one instruction"},
      {"vs.1.1\nmov oPos, v0\nadd r0, v0, v1",
       "line 3: more than one input register read in one instruction"},
      {"vs.1.1\nmov oPos, v0\nm4x4 r0, v0, c93",
       "line 3: m4x4 reads past the last register from 'c93'"},
      {"vs.1.1\nmov oPos, v0\nm3x2 r0.z, v0, c3", "line 3: m3x2 writes only 2 components"},
      {"vs.1.1\nmov oPos, v0.q", "line 2: bad swizzle '.q'"},
      {"vs.1.1\nmov oPos, v0.xyzwx", "line 2: bad swizzle '.xyzwx'"},
      {"vs.1.1\nmov oPos.yx, v0", "line 2: bad write mask '.yx'"},
      {"vs.1.1\nmov oPos.xx, v0", "line 2: bad write mask '.xx'"},
      {"vs.1.1\nmov -oPos, v0", "line 2: a destination cannot be negated"},
      {"vs.1.1\nadd oPos, v0", "line 2: add needs 3 operands"},
      {"vs.1.1\nmov oPos, v0,", "line 2: mov needs 2 operands"},
      {"vs.1.0\nmov a0.x, v0.x\nmov oPos, v0", "line 2: the address register needs vs.1.1"},
      {"vs.1.1\nmov oPos, v0\nadd a0.x, v0, v0", "line 3: only mov can write a0"},
      {"vs.1.1\nmov oPos, v0\nmov a0.y, v0", "line 3: a0 is written as a0.x"},
      {"vs.1.1\nmov oPos, v0\nmov r0, a0", "line 3: a0 can only be read as c[a0.x + n]"},
      {"vs.1.1\nmov oPos, v0[a0.x]",
       "line 2: relative addressing is only for constant registers (c[a0.x + n])"},
      {"vs.1.1\nmov oPos, c[a0.y + 1]", "line 2: bad relative address 'c[a0.y + 1]' (c[a0.x + n])"},
      {"vs.1.1\nmov oPos, c[a0.x + 1", "line 2: missing ']' in 'c[a0.x + 1'"},
      {"vs.1.1\ndef c0, 1, 2, 3\nmov oPos, v0",
       "line 2: def needs a constant register and four numbers"},
      {"vs.1.1\ndef r0, 1, 2, 3, 4\nmov oPos, v0",
       "line 2: def needs a constant register, not 'r0'"},
      {"vs.1.1\ndef c0, 1, x, 3, 4\nmov oPos, v0", "line 2: bad number 'x'"},
      {"vs.1.1\nmov oT0, v0\n; no position\n", "line 2: oPos is never written"},
      // Every error is reported, each with its own line.
      {"vs.1.1\nmov oPos, v0\nfoo\nmov r0, c1\nadd r0, v0, v1\nmov r0, c99",
       "line 3: unknown instruction 'foo'\n"
       "line 5: more than one input register read in one instruction\n"
       "line 6: register index out of range 'c99' (c0-c95)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    VsProgram program;
    // Filled beforehand so that the check below proves a failed call clears old text.
    program.glsl = "stale";
    std::string errors;
    EXPECT_FALSE(AssembleVertexShader(c.source, program, errors));
    EXPECT_EQ(errors, c.errors);
    EXPECT_TRUE(program.glsl.empty());
    // Many cases have a valid instruction before the faulty line, so this also shows that no
    // half-assembled program is left behind.
    EXPECT_TRUE(program.instructions.empty());
  }
}

// The limit counts different registers, not reads. c1 with two swizzles is one register, c[a0.x +
// 2] and c[2 + a0.x] are the same address, and the four rows m4x4 takes from c4 count as a single
// operand.
TEST(VsAssembler, ReadPortRuleAllowsOneRegisterReadManyTimes) {
  VsProgram program;
  std::string errors;
  EXPECT_TRUE(
      AssembleVertexShader("vs.1.1\nmad oPos, c1.x, v0, c1.yyyy\n"
                           "mad r0, c[a0.x + 2], v0.x, c[2 + a0.x]\nm4x4 oT0, v3, c4\n",
                           program, errors))
      << errors;
}

TEST(VsAssembler, AddressRegisterFloorsItsValue) {
  // a0 = floor(x): -0.5 reads c[-1 + 2], 1.999 reads c[1 + 2].
  VsProgram program;
  std::string errors;
  ASSERT_TRUE(
      AssembleVertexShader("vs.1.1\nmov oPos, v0\nmov a0.x, v0.x\nmov oT0, c[a0.x + 2]\nmov a0.x, "
                           "v0.y\nmov oT1, c[a0.x + 2]\n",
                           program, errors))
      << errors;
  // The remaining inputs and components are zero-initialised.
  Vec4 v[kVsInputCount] = {{-0.5f, 1.999f, 0, 0}};
  Vec4 c[kVsConstantCount];
  // Each constant holds its own index in x, so the output tells which register was read.
  for (int i = 0; i < kVsConstantCount; ++i) c[i] = {static_cast<float>(i), 0, 0, 0};
  VsOutputs out = RunVertexShader(program, v, c);
  // Cutting towards zero would read c[2] here and give 2; in the next check, rounding 1.999 to 2
  // would read c[4] and give 4.
  EXPECT_EQ(out.oT[0].x, 1);
  EXPECT_EQ(out.oT[1].x, 3);
}

TEST(VsAssembler, AssemblesAFileByItsGamePath) {
  TempGameDir temp;
  const std::filesystem::path& dir = temp.Root();
  // Saved by a Windows editor: byte order mark and CR LF line ends.
  temp.Write("Shaders/Water.nvv", "\xEF\xBB\xBFvs.1.1\r\nm4x4 oPos, v0, c0\r\nmov oT0, v2\r\n");
  VsProgram program;
  std::string errors;
  // The file was written as Shaders/Water.nvv, so the lookup has to accept backslashes and ignore
  // letter case even where the file system does not.
  std::string gamePath = dir.string() + "\\shaders\\water.nvv";
  EXPECT_TRUE(AssembleVertexShaderFromFile(gamePath, program, errors)) << errors;
  // Finding both inputs shows that the byte order mark did not hide the version line and that the
  // carriage returns did not spoil the operands.
  EXPECT_EQ(program.inputs, (std::vector<int>{0, 2}));
  EXPECT_FALSE(AssembleVertexShaderFromFile(dir.string() + "\\shaders\\none.nvv", program, errors));
  EXPECT_FALSE(errors.empty());
}

}  // namespace
