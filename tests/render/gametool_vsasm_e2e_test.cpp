// gametool vsasm as a level maker runs it: GLSL on success, errors and exit 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Runs the real program on shader files in a scratch folder that belongs to the fixture object, so
// each test starts with an empty one.
class GametoolVsasm : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(tool_)) << tool_; }

  // A shader file in the scratch folder; its absolute path.
  std::string Write(const char* name, const char* text) {
    temp_.Write(name, text);
    return (dir_ / name).string();
  }

  const std::string tool_ = DistProgram("gametool");
  TempGameDir temp_;
  // Members are initialised in the order of declaration, so this must stay below temp_, whose root
  // it reads.
  const std::filesystem::path dir_ = temp_.Root();
};

TEST_F(GametoolVsasm, PrintsTheGlslOfAGoodShader) {
  std::string file = Write("good.nvv", "vs.1.1\nm4x4 oPos, v0, c0\nmov oT0, v2\n");
  ProgramResult r = RunProgram(tool_, {"vsasm", file});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // A match at position 0 means that the output starts with the version line.
  EXPECT_EQ(r.out.rfind("#version 330 core\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("layout(location = 2) in vec4 v2;"), std::string::npos);
}

TEST_F(GametoolVsasm, PrintsEveryErrorAndFails) {
  std::string file = Write("bad.nvv", "vs.1.1\nmov oPos, v0\nfoo r0\nmov r0, c96\n");
  ProgramResult r = RunProgram(tool_, {"vsasm", file});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "line 3: unknown instruction 'foo'\n"
            "line 4: register index out of range 'c96' (c0-c95)\n");
  // This file was never written, so the tool has to fail on opening it.
  EXPECT_EQ(RunProgram(tool_, {"vsasm", (dir_ / "missing.nvv").string()}).exitCode, 1);
}

}  // namespace
