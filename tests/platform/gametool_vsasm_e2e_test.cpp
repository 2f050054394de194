// gametool vsasm as a level maker runs it: GLSL on success, errors and exit 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

struct Result {
  int status = -1;
  std::string output;
};

Result RunCommand(const std::string& command) {
  Result r;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class GametoolVsasm : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests run in build/tests, beside build/dist, when GAME_DIST_DIR is not passed on.
    const char* dist = std::getenv("GAME_DIST_DIR");
    tool_ = std::string(dist ? dist : "../dist") + "/bin/gametool";
    ASSERT_TRUE(std::filesystem::exists(tool_)) << tool_;
    std::mt19937_64 rng(std::random_device{}());
    dir_ = std::filesystem::temp_directory_path() / ("gametool_vsasm_" + std::to_string(rng()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const char* name, const char* text) {
    std::filesystem::path p = dir_ / name;
    std::ofstream(p) << text;
    return p.string();
  }

  std::string tool_;
  std::filesystem::path dir_;
};

TEST_F(GametoolVsasm, PrintsTheGlslOfAGoodShader) {
  std::string file = Write("good.nvv", "vs.1.1\nm4x4 oPos, v0, c0\nmov oT0, v2\n");
  Result r = RunCommand(tool_ + " vsasm '" + file + "' 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.rfind("#version 330 core\n", 0), 0u) << r.output;
  EXPECT_NE(r.output.find("layout(location = 2) in vec4 v2;"), std::string::npos);
}

TEST_F(GametoolVsasm, PrintsEveryErrorAndFails) {
  std::string file = Write("bad.nvv", "vs.1.1\nmov oPos, v0\nfoo r0\nmov r0, c96\n");
  Result r = RunCommand(tool_ + " vsasm '" + file + "' 2>&1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output,
            "line 3: unknown instruction 'foo'\n"
            "line 4: register index out of range 'c96' (c0-c95)\n");
  EXPECT_EQ(
      RunCommand(tool_ + " vsasm '" + (dir_ / "missing.nvv").string() + "' 2>/dev/null").status, 1);
}

}  // namespace
