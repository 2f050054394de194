#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class Shil : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dist = std::getenv("GAME_DIST_DIR");
    ASSERT_NE(dist, nullptr) << "GAME_DIST_DIR is not set";
    program = fs::path(dist) / "bin" / "shil";
    ASSERT_TRUE(fs::exists(program)) << program;
    std::random_device random;
    dir = fs::temp_directory_path() / ("shil_e2e_" + std::to_string(random()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Write(const std::string& name, const std::string& source) {
    fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << source;
    return path.string();
  }

  static std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  Result Run(const std::string& arguments) {
    fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    std::string command = "'" + program.string() + "' " + arguments + " >'" + out.string() +
                          "' 2>'" + err.string() + "'";
    int raw = std::system(command.c_str());
    Result result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = Slurp(out);
    result.err = Slurp(err);
    return result;
  }

  fs::path program;
  fs::path dir;
};

TEST_F(Shil, RunPrintsLinesAndExitsByOutcome) {
  Result ok = Run("run '" + Write("ok.shil", "Print(\"hello\");\nSleep(5);\nPrint(1 / 4);\n") + "'");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "hello\n0.25\n");
  EXPECT_EQ(ok.err, "");

  Result compile = Run("run '" + Write("bad.shil", "Print(\"never\");\nvar 1;\n") + "'");
  EXPECT_EQ(compile.status, 1);
  EXPECT_EQ(compile.out, "Error, line 2: Expected 'identifier', got 'constant'\n");

  Result runtime = Run("run '" + Write("div.shil", "Print(\"before\");\nvar x = 1 / 0;\nPrint(\"after\");\n") + "'");
  EXPECT_EQ(runtime.status, 2);
  EXPECT_EQ(runtime.out, "before\nRuntime Error, line 2: Divide by zero\n");

  Result killed = Run("run '" + Write("kill.shil", "if (!CheckForKill()) Print(\"alive\");\nexit;\nPrint(0);") + "'");
  EXPECT_EQ(killed.status, 0);
  EXPECT_EQ(killed.out, "alive\n");
}

TEST_F(Shil, MissingFile) {
  std::string missing = (dir / "nothere.shil").string();
  for (const char* command : {"run", "disasm"}) {
    Result r = Run(std::string(command) + " '" + missing + "'");
    EXPECT_EQ(r.status, 3) << command;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_EQ(r.err, "cannot open script: " + missing + "\n") << command;
  }
}

TEST_F(Shil, StatsGoToStandardError) {
  Result r = Run("run --stats '" + Write("loop.shil", "var i = 0; while (i < 1000) i++;") + "'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("instructions: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("instructions per second: "), std::string::npos) << r.err;
}

TEST_F(Shil, DisasmListsTheProgram) {
  Result r = Run("disasm '" + Write("f.shil", "var total = 2;\nfunction twice(x) {\n  return x * 2;\n}\nPrint(twice(total));\n") + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("constants: 5\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("globals: 1\n     0  total\n"), std::string::npos) << r.out;
  // Print, Sleep, CheckForKill, the game's 30 and twice.
  EXPECT_NE(r.out.find("functions: 34\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("twice"), std::string::npos) << r.out;
  // One line per instruction after the code header, each naming its source line.
  size_t header = r.out.find("code: ");
  ASSERT_NE(header, std::string::npos);
  std::istringstream rest(r.out.substr(header));
  std::string line;
  std::getline(rest, line);
  int count = std::stoi(line.substr(6));
  std::vector<std::string> instructions;
  while (std::getline(rest, line)) instructions.push_back(line);
  ASSERT_EQ(static_cast<int>(instructions.size()), count);
  EXPECT_NE(instructions.front().find("PUSH"), std::string::npos) << instructions.front();
  EXPECT_NE(instructions.front().find("line 1"), std::string::npos) << instructions.front();
  EXPECT_NE(instructions.back().find("DONE"), std::string::npos) << instructions.back();
  EXPECT_NE(r.out.find("MUL"), std::string::npos);
  EXPECT_NE(r.out.find("line 3"), std::string::npos);

  Result bad = Run("disasm '" + Write("bad.shil", "var x = ;") + "'");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "Error, line 1: Expected identifier, constant or '('\n");
}

TEST_F(Shil, Help) {
  Result help = Run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: shil run [--stats] FILE\n", 0), 0u) << help.out;
  Result wrong = Run("frobnicate");
  EXPECT_EQ(wrong.status, 3);
  EXPECT_NE(wrong.err.find("usage: shil"), std::string::npos);
}

}  // namespace
