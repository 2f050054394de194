// gametool vsasm as a level maker runs it: GLSL on success, errors and exit 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/run_program.h"

namespace {

// Gives each test a scratch folder with a random name, so that runs at the same time do not share
// files, and removes it afterwards.
class GametoolVsasm : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = DistProgram("gametool");
    // A fatal failure in SetUp keeps the test body from running without the program.
    ASSERT_TRUE(std::filesystem::exists(tool_)) << tool_;
    std::mt19937_64 rng(std::random_device{}());
    dir_ = std::filesystem::temp_directory_path() / ("gametool_vsasm_" + std::to_string(rng()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const char* name, const char* text) {
    std::filesystem::path p = dir_ / name;
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // tool opens the file.
    std::ofstream(p) << text;
    return p.string();
  }

  std::string tool_;
  std::filesystem::path dir_;
};

TEST_F(GametoolVsasm, PrintsTheGlslOfAGoodShader) {
  std::string file = Write("good.nvv", "vs.1.1\nm4x4 oPos, v0, c0\nmov oT0, v2\n");
  ProgramResult r = RunProgram(tool_, {"vsasm", file});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // rfind with start 0 can match only at the very beginning, so this checks the prefix.
  EXPECT_EQ(r.out.rfind("#version 330 core\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("layout(location = 2) in vec4 v2;"), std::string::npos);
}

TEST_F(GametoolVsasm, PrintsEveryErrorAndFails) {
  std::string file = Write("bad.nvv", "vs.1.1\nmov oPos, v0\nfoo r0\nmov r0, c96\n");
  ProgramResult r = RunProgram(tool_, {"vsasm", file});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  // Lines count from 1 with the version line included. Both errors are expected, so the first must
  // not end the run.
  EXPECT_EQ(r.err,
            "line 3: unknown instruction 'foo'\n"
            "line 4: register index out of range 'c96' (c0-c95)\n");
  EXPECT_EQ(RunProgram(tool_, {"vsasm", (dir_ / "missing.nvv").string()}).exitCode, 1);
}

}  // namespace
