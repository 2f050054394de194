// Runs script source through a GameScript and collects what it prints.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "script/script_manager.h"

// A line sink as the console's text box is: the lines, and whether the input
// line is shown.
class TestOwner : public ScriptOwner {
 public:
  void AddLine(std::string_view text) override {
    if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") text.remove_suffix(2);
    lines.emplace_back(text);
  }
  void SetShowInput(bool show) override {
    showInput = show;
    ++showInputCalls;
  }

  std::vector<std::string> lines;
  bool showInput = false;
  int showInputCalls = 0;
};

struct ScriptRun {
  bool compiled = false;
  std::vector<std::string> lines;
  bool runtimeError = false;
};

// Compiles `source` with Print, Sleep and CheckForKill and runs it until it
// stops (or a generous budget is spent).
inline ScriptRun RunScript(const std::string& source, const std::vector<ScriptFunctionRegistration>& extra = {}) {
  TestOwner owner;
  GameScript script(&owner);
  script.RegisterFunctions(extra);
  ScriptTextInput input(source);
  ScriptRun run;
  run.compiled = script.Compile(input);
  if (run.compiled) {
    for (int slice = 0; slice < 1000; ++slice)
      if (script.Run(100000) == RunResult::Stopped) break;
  }
  run.lines = owner.lines;
  run.runtimeError = script.HadRuntimeError();
  return run;
}

// The lines a script prints, compile errors included.
inline std::vector<std::string> Lines(const std::string& source) { return RunScript(source).lines; }

// What one expression prints.
inline std::string Eval(const std::string& expression) {
  auto lines = Lines("Print(" + expression + ");");
  return lines.size() == 1 ? lines[0] : "<" + std::to_string(lines.size()) + " lines>";
}

// A script and the lines it should print.
struct LinesCase {
  std::string source;
  std::vector<std::string> lines;
};

inline void ExpectLines(const std::vector<LinesCase>& cases) {
  for (const LinesCase& c : cases) EXPECT_EQ(Lines(c.source), c.lines) << "source: " << c.source;
}
