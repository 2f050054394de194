/*
 * Runs the shil program from the command line and checks its exit code, standard output and
 * standard error. Each test writes its scripts into the fixture's scratch folder and passes their
 * absolute paths as arguments. Together the tests pin the exit codes: 0 for success, 1 for a
 * compile error, 2 for a runtime error and 3 for a missing file or unknown command.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class Shil : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so a missing binary is reported by its
  // path.
  void SetUp() override { ASSERT_TRUE(fs::exists(program)) << program; }

  // A script file in the scratch folder; its absolute path.
  std::string Write(const std::string& name, const std::string& source) {
    temp.Write(name, source);
    return (dir / name).string();
  }

  ProgramResult Run(const std::vector<std::string>& args) { return RunProgram(program, args); }

  const std::string program = DistProgram("shil");
  TempGameDir temp;
  // Must stay declared after temp, because members are initialised in declaration order and this
  // one reads temp.
  const fs::path dir = temp.Root();
};

TEST_F(Shil, RunPrintsLinesAndExitsByOutcome) {
  ProgramResult ok = Run({"run", Write("ok.shil", "Print(\"hello\");\nSleep(5);\nPrint(1 / 4);\n")});
  EXPECT_EQ(ok.exitCode, 0);
  EXPECT_EQ(ok.out, "hello\n0.25\n");
  EXPECT_EQ(ok.err, "");

  // The valid first line prints nothing, since the whole script must compile before any of it
  // runs. The error text is expected on standard output.
  ProgramResult compile = Run({"run", Write("bad.shil", "Print(\"never\");\nvar 1;\n")});
  EXPECT_EQ(compile.exitCode, 1);
  EXPECT_EQ(compile.out, "Error, line 2: Expected 'identifier', got 'constant'\n");

  ProgramResult runtime = Run({"run", Write("div.shil", "Print(\"before\");\nvar x = 1 / 0;\nPrint(\"after\");\n")});
  EXPECT_EQ(runtime.exitCode, 2);
  EXPECT_EQ(runtime.out, "before\nRuntime Error, line 2: Divide by zero\n");

  // A script that stops itself with exit still counts as success, and the Print after it does not
  // run.
  ProgramResult killed = Run({"run", Write("kill.shil", "if (!CheckForKill()) Print(\"alive\");\nexit;\nPrint(0);")});
  EXPECT_EQ(killed.exitCode, 0);
  EXPECT_EQ(killed.out, "alive\n");
}

TEST_F(Shil, MissingFile) {
  std::string missing = (dir / "nothere.shil").string();
  for (const char* command : {"run", "disasm"}) {
    ProgramResult r = Run({command, missing});
    EXPECT_EQ(r.exitCode, 3) << command;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_EQ(r.err, "cannot open script: " + missing + "\n") << command;
  }
}

TEST_F(Shil, StatsGoToStandardError) {
  // The script prints nothing, so standard output must stay empty even with --stats. Only the
  // labels are checked, not the figures.
  ProgramResult r = Run({"run", "--stats", Write("loop.shil", "var i = 0; while (i < 1000) i++;")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("instructions: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("instructions per second: "), std::string::npos) << r.err;
}

TEST_F(Shil, DisasmListsTheProgram) {
  ProgramResult r = Run({"disasm", Write("f.shil", "var total = 2;\nfunction twice(x) {\n  return x * 2;\n}\nPrint(twice(total));\n")});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("constants: 5\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("globals: 1\n     0  total\n"), std::string::npos) << r.out;
  // Print, Sleep, CheckForKill, the game's 35 and twice.
  EXPECT_NE(r.out.find("functions: 39\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("twice"), std::string::npos) << r.out;
  // One line per instruction after the code header, each naming its source line.
  size_t header = r.out.find("code: ");
  ASSERT_NE(header, std::string::npos);
  std::istringstream rest(r.out.substr(header));
  std::string line;
  std::getline(rest, line);
  // "code: " is six characters long, so the number starts at index 6.
  int count = std::stoi(line.substr(6));
  std::vector<std::string> instructions;
  while (std::getline(rest, line)) instructions.push_back(line);
  // Every line after the header counts as an instruction, so any trailing text in the listing
  // would break this match.
  ASSERT_EQ(static_cast<int>(instructions.size()), count);
  EXPECT_NE(instructions.front().find("PUSH"), std::string::npos) << instructions.front();
  EXPECT_NE(instructions.front().find("line 1"), std::string::npos) << instructions.front();
  EXPECT_NE(instructions.back().find("DONE"), std::string::npos) << instructions.back();
  EXPECT_NE(r.out.find("MUL"), std::string::npos);
  EXPECT_NE(r.out.find("line 3"), std::string::npos);

  ProgramResult bad = Run({"disasm", Write("bad.shil", "var x = ;")});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.out, "Error, line 1: Expected identifier, constant or '('\n");
}

TEST_F(Shil, Help) {
  ProgramResult help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // Searching backwards from position 0 can only match at the very start, so the usage line must
  // come first.
  EXPECT_EQ(help.out.rfind("usage: shil run [--stats] FILE\n", 0), 0u) << help.out;
  ProgramResult wrong = Run({"frobnicate"});
  EXPECT_EQ(wrong.exitCode, 3);
  EXPECT_NE(wrong.err.find("usage: shil"), std::string::npos);
}

}  // namespace
