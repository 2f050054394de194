#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include "script/script_engine.h"
#include "script_test_support.h"

namespace {

class TestOutput : public ScriptOutput {
 public:
  int Print(std::string_view text) override {
    texts.emplace_back(text);
    return 1;
  }
  std::vector<std::string> texts;
};

TEST(ScriptValue, Arithmetic) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"7 / 2", "3.5"},
      {"7 % 2", "1"},
      {"-7 % 2", "-1"},
      {"7.9 % 2", "1"},
      {"1 / 3 . \"\"", "0.333333"},
      {"1000 * 1000 . \"\"", "1e+06"},
      {"\"abc\" + 1", "2"},
      {"\"-5\" + 0", "1"},
      {"-5 + 0", "-5"},
      {"\"1.2.3\" + 0", "1"},
      {"\"1e3\" + 0", "1"},
      {"\" 5\" + 0", "1"},
      {"\"\" + 5", "5"},
      {"\"2.50\" * 2", "5"},
      {"+(0 - 3)", "3"},
      {"1 << 33", "2"},
      {"-8 >> 1", "-4"},
      {"~5", "-6"},
      {"5 & 3", "1"},
      {"5 | 3", "7"},
      {"5 ^ 3", "6"},
      {"4294967297 | 0", "1"},
      {"(2147483648 | 0) == 0 - 2147483648", "1"},
      {"-2147483648 % -1", "0"},
      {"(65536 * 65536 * 65536 * 65536 * 65536) | 0", "0"},
      {"3 && 0", "0"},
      {"\"abc\" && 1", "1"},
      {"!\"abc\"", "0"},
      {"!\"\"", "1"},
      {"0 || \"x\"", "1"},
  };
  for (const auto& [expression, expected] : cases) EXPECT_EQ(Eval(expression), expected) << expression;
}

TEST(ScriptValue, Comparisons) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"7 == \"7\"", "1"},     {"7 == \"7.0\"", "1"},     {"7 == \"07\"", "1"},
      {"\"abc\" == \"abc\"", "1"}, {"\"abc\" == \"ABC\"", "0"}, {"\"abc\" != \"ABC\"", "1"},
      {"\"abc\" < \"abd\"", "0"}, {"-5 == \"-5\"", "1"},     {"\"a\" == \"a \"", "0"},
      {"2 <= 2", "1"},         {"3 >= 4", "0"},           {"3 > 2", "1"},
      {"\"\" == 0", "1"},      {"\"x\" . 1 == \"x1\"", "1"},
  };
  for (const auto& [expression, expected] : cases) EXPECT_EQ(Eval(expression), expected) << expression;
}

TEST(ScriptValue, TextAndNumberAreMadeOnlyWhenNeeded) {
  ScriptValue number = ScriptValue::FromNumber(0.5);
  EXPECT_FALSE(number.HasText());
  EXPECT_EQ(number.ToText(), "0.5");
  EXPECT_TRUE(number.HasText());

  ScriptValue text = ScriptValue::FromText("12");
  EXPECT_FALSE(text.HasNumber());
  EXPECT_FALSE(text.TypeKnown());
  EXPECT_EQ(text.ToNumber(), 12);
  EXPECT_TRUE(text.IsNumeric());

  ScriptValue constant = ScriptValue::Constant("1.50");
  EXPECT_TRUE(constant.HasNumber() && constant.HasText() && constant.TypeKnown());
  EXPECT_EQ(constant.ToText(), "1.50");
  EXPECT_EQ(constant.ToNumber(), 1.5);

  ScriptValue blank;
  EXPECT_EQ(blank.ToText(), "");
  EXPECT_EQ(blank.ToNumber(), 0);
  EXPECT_TRUE(blank.IsNumeric());

  // Numeric work in a script leaves the variables without text.
  TestOwner owner;
  GameScript script(&owner);
  ScriptTextInput input("var x = 1; var i = 0; while (i < 10) { x = x * 2 + i; i++; }");
  ASSERT_TRUE(script.Compile(input));
  EXPECT_EQ(script.Run(10000), RunResult::Stopped);
  EXPECT_FALSE(script.Globals()[0].HasText());
  EXPECT_FALSE(script.Globals()[1].HasText());
}

TEST(ScriptEngine, RuntimeErrorsStopTheScript) {
  auto fails = [](ScriptEngine& engine, int argCount, void*) {
    for (int i = 0; i < argCount; ++i) engine.Pop();
    return false;
  };
  const std::vector<LinesCase> cases = {
      {"Print(1);\nvar x = 1 / 0;\nPrint(2);", {"1", "Runtime Error, line 2: Divide by zero"}},
      {"var x = 1 % 0.5;", {"Runtime Error, line 1: Modulus divide by zero"}},
      {"\nfunction f() { f(); }\nf();", {"Runtime Error, line 2: Stack overflow: more than 10000 nested calls"}},
      {"var s = \"ab\"; while (1) s = s . s;", {"Runtime Error, line 1: Text too long (max is 16777216 chars)"}},
      {"Fails(1);", {"Runtime Error, line 1: C function 'fails()' failed!"}},
  };
  for (const LinesCase& c : cases) {
    ScriptRun run = RunScript(c.source, {{"Fails", fails, 1, ParamCheck::Exactly}});
    EXPECT_EQ(run.lines, c.lines) << c.source;
    EXPECT_TRUE(run.runtimeError) << c.source;
  }
  // Code emitted before a compile error may call a prototype never defined.
  EXPECT_EQ(Lines("prototype f();\nf();"),
            (std::vector<std::string>{"Error, line 2: Function 'f()' prototyped but not defined"}));
  TestOwner owner;
  GameScript script(&owner);
  ScriptTextInput input("prototype f();\nf();");
  EXPECT_FALSE(script.Compile(input));
  EXPECT_EQ(script.Run(100), RunResult::Stopped);
  EXPECT_EQ(owner.lines.back(), "Runtime Error, line 2: Call to prototyped but not defined function 'f()'");
}

// An engine with hand-written code, its messages collected.
struct HandEngine {
  HandEngine() {
    ScriptTextInput empty("");
    compiled = engine.Compile(&empty, &output);  // sets the output; emits one DONE
  }
  // What is emitted next runs as the script function "start".
  void Start() {
    int label = engine.NewLabel();
    engine.SetLabel(label, static_cast<int>(engine.Code().size()));
    int index = engine.AddScriptFunction("start", 0, label, true);
    ASSERT_GE(index, 0);
  }
  RunResult RunFromStart(int budget = 1000) {
    EXPECT_TRUE(engine.CallFunction("start", 0));
    return engine.Run(budget);
  }
  std::string LastText() const { return output.texts.empty() ? "" : output.texts.back(); }

  ScriptEngine engine;
  TestOutput output;
  bool compiled = false;
};

class HandBuilt : public ::testing::Test, protected HandEngine {
 protected:
  void SetUp() override { ASSERT_TRUE(compiled); }
};

TEST_F(HandBuilt, CorruptCodeEndsWithARuntimeError) {
  struct Case {
    std::vector<Instruction> code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{kOpJmp, 7, 99}}, "Runtime Error, line 7: Invalid label: 99"},
      {{{kOpPush, 1, 2}, {kOpJt, 3, -5}}, "Runtime Error, line 3: Invalid label: -5"},
      {{{kOpGetVar, 4, 5}}, "Runtime Error, line 4: Invalid variable ID: 5"},
      {{{kOpPush, 1, 1}, {kOpSetVar, 2, 1000}}, "Runtime Error, line 2: Invalid variable ID: 1000"},
      {{{kOpGetVar, 5, static_cast<int>(ScriptEngine::kLocalBit | 3)}}, "Runtime Error, line 5: Invalid local variable: 3"},
      {{{kOpAdd, 6, 0}}, "Runtime Error, line 6: Value stack underflow"},
      {{{kOpPush, 1, 1}, {kOpMul, 8, 0}}, "Runtime Error, line 8: Value stack underflow"},
      {{{kOpNeg, 2, 0}}, "Runtime Error, line 2: Value stack underflow"},
      {{{kOpDup, 2, 0}}, "Runtime Error, line 2: Value stack underflow"},
      {{{kOpSetVar, 2, 0}}, "Runtime Error, line 2: Value stack underflow"},
      {{{kOpJf, 2, 0}}, "Runtime Error, line 2: Value stack underflow"},
      {{{37, 9, 0}}, "Runtime Error, line 9: Unrecognized opcode"},
      {{{-1, 9, 0}}, "Runtime Error, line 9: Unrecognized opcode"},
      {{{kOpPush, 3, 99}}, "Runtime Error, line 3: Invalid constant: 99"},
      {{{kOpCall, 4, 7}}, "Runtime Error, line 4: Invalid ID for OP_CALL: 7"},
      {{{kOpPush, 1, 1}}, "Runtime Error, line 0: Reached end of VM code without hitting OP_DONE"},
  };
  for (const Case& c : cases) {
    HandEngine fresh;
    ASSERT_TRUE(fresh.compiled);
    fresh.Start();
    for (const Instruction& in : c.code) fresh.engine.Emit(in.opcode, in.line, in.operand);
    ASSERT_TRUE(fresh.engine.CallFunction("start", 0));
    EXPECT_EQ(fresh.engine.Run(1000), RunResult::Stopped) << c.message;
    ASSERT_FALSE(fresh.output.texts.empty()) << c.message;
    EXPECT_EQ(fresh.LastText(), c.message + "\r\n");
    EXPECT_TRUE(fresh.engine.IsFinished()) << c.message;
    EXPECT_TRUE(fresh.engine.HadRuntimeError());
  }
}

TEST_F(HandBuilt, ReturnWithoutCallAndRunawayStack) {
  // At top level nothing was called.
  ScriptEngine top;
  TestOutput out;
  top.Emit(kOpPush, 1, 0);
  top.Emit(kOpReturn, 2, 0);
  ScriptTextInput empty("");
  ASSERT_TRUE(top.Compile(&empty, &out));
  EXPECT_EQ(top.Run(100), RunResult::Stopped);
  EXPECT_EQ(out.texts.back(), "Runtime Error, line 2: Callstack is empty!\r\n");

  // A loop that only pushes hits the stack limit instead of taking all memory.
  Start();
  int loop = engine.NewLabel();
  engine.SetLabel(loop, engine.Emit(kOpPush, 4, 2));
  engine.Emit(kOpJmp, 4, loop);
  EXPECT_TRUE(engine.CallFunction("start", 0));
  RunResult result;
  do result = engine.Run(1 << 20);
  while (result == RunResult::BudgetUsed);
  EXPECT_EQ(LastText(), "Runtime Error, line 4: Value stack overflow\r\n");
}

TEST_F(HandBuilt, ErrorsInsideCommonSequencesNameTheirInstruction) {
  // GETVAR, GETVAR, ADD and GETVAR, PUSH, LT run as one step when they can.
  engine.AllocateVariable(nullptr, "g");
  Start();
  engine.Emit(kOpGetVar, 1, 0);
  engine.Emit(kOpGetVar, 2, 99);
  engine.Emit(kOpAdd, 3, 0);
  EXPECT_EQ(RunFromStart(), RunResult::Stopped);
  EXPECT_EQ(LastText(), "Runtime Error, line 2: Invalid variable ID: 99\r\n");

  HandEngine other;
  ASSERT_TRUE(other.compiled);
  other.engine.AllocateVariable(nullptr, "g");
  other.Start();
  other.engine.Emit(kOpGetVar, 1, 0);
  other.engine.Emit(kOpPush, 2, 99);
  other.engine.Emit(kOpLt, 3, 0);
  ASSERT_TRUE(other.engine.CallFunction("start", 0));
  EXPECT_EQ(other.engine.Run(100), RunResult::Stopped);
  EXPECT_EQ(other.LastText(), "Runtime Error, line 2: Invalid constant: 99\r\n");
}

TEST_F(HandBuilt, CallsWithTheWrongArgumentCountRunAsWritten) {
  // "two" takes two arguments (SETVAR local 1, POP, SETVAR local 0, POP) and
  // returns them concatenated. A CALL that passes one, three or too few
  // values runs those stores plainly, whatever the budget: three leave the
  // first value on the stack, one too few ends in an underflow at the store.
  struct Case {
    int pushed;
    int argCount;
    std::vector<std::string> stack;  // from the top, after the run
    std::string error;
  };
  const std::vector<Case> cases = {
      {3, 3, {"bc", "a"}, ""},
      {1, 1, {}, "Runtime Error, line 3: Value stack underflow\r\n"},
      {1, 2, {}, "Runtime Error, line 3: Value stack underflow\r\n"},
      {2, 2, {"ab"}, ""},
  };
  for (const Case& c : cases) {
    for (int budget : {1, 1000}) {
      HandEngine fresh;
      ASSERT_TRUE(fresh.compiled);
      ScriptEngine& e = fresh.engine;
      int texts[3] = {e.AddTextConstant("a"), e.AddTextConstant("b"), e.AddTextConstant("c")};
      int entry = e.NewLabel();
      e.SetLabel(entry, e.Emit(kOpNoop, 2, 0));
      e.Emit(kOpSetVar, 2, static_cast<int>(ScriptEngine::kLocalBit | 1));
      e.Emit(kOpPop, 2, 0);
      e.Emit(kOpSetVar, 3, static_cast<int>(ScriptEngine::kLocalBit | 0));
      e.Emit(kOpPop, 3, 0);
      e.Emit(kOpGetVar, 4, static_cast<int>(ScriptEngine::kLocalBit | 0));
      e.Emit(kOpGetVar, 4, static_cast<int>(ScriptEngine::kLocalBit | 1));
      e.Emit(kOpCat, 4, 0);
      e.Emit(kOpReturn, 4, 0);
      int two = e.AddScriptFunction("two", 2, entry, true);
      e.Function(two).localCount = 2;
      fresh.Start();
      for (int i = 0; i < c.pushed; ++i) e.Emit(kOpPush, 5, texts[i]);
      e.Emit(kOpCall, 5, (c.argCount << 16) | two);
      e.Emit(kOpDone, 6, 0);
      ASSERT_TRUE(e.CallFunction("start", 0));
      while (e.Run(budget) != RunResult::Stopped) {
      }
      std::string where = std::to_string(c.pushed) + " pushed, " + std::to_string(c.argCount) +
                          " passed, budget " + std::to_string(budget);
      EXPECT_EQ(fresh.LastText(), c.error) << where;
      if (!c.error.empty()) continue;
      ASSERT_EQ(e.StackSize(), c.stack.size()) << where;
      for (const std::string& value : c.stack) EXPECT_EQ(e.Pop().ToText(), value) << where;
    }
  }
}

TEST_F(HandBuilt, OversizedFrameIsRefused) {
  int label = engine.NewLabel();
  engine.SetLabel(label, engine.Emit(kOpDone, 1, 0));
  int huge = engine.AddScriptFunction("huge", 0, label, true);
  engine.Function(huge).localCount = 2000000000;
  EXPECT_FALSE(engine.CallFunction("huge", 0));
  EXPECT_EQ(LastText(), "Runtime Error, line 0: Value stack overflow\r\n");
}

TEST_F(HandBuilt, EmptyCodeAndPopOnEmptyStack) {
  ScriptEngine empty;
  TestOutput out;
  ScriptTextInput nothing("x");  // fails at once: nothing emitted
  EXPECT_FALSE(empty.Compile(&nothing, &out));
  EXPECT_EQ(empty.Run(10), RunResult::Stopped);
  EXPECT_TRUE(empty.IsFinished());
  EXPECT_EQ(empty.Run(10), RunResult::Stopped);  // again, without harm

  Start();
  engine.Emit(kOpPop, 1, 0);
  engine.Emit(kOpPop, 1, 0);
  engine.Emit(kOpDone, 1, 0);
  EXPECT_EQ(RunFromStart(), RunResult::Stopped);
  EXPECT_TRUE(output.texts.empty());
}

TEST_F(HandBuilt, BudgetCountsEveryInstruction) {
  Start();
  for (int i = 0; i < 5; ++i) engine.Emit(kOpNoop, 1, 0);
  engine.Emit(kOpDone, 1, 0);
  ASSERT_TRUE(engine.CallFunction("start", 0));
  int entry = engine.Pc();
  EXPECT_EQ(engine.Run(0), RunResult::BudgetUsed);
  EXPECT_EQ(engine.Pc(), entry);
  EXPECT_EQ(engine.Run(3), RunResult::BudgetUsed);
  EXPECT_EQ(engine.Pc(), entry + 3);
  EXPECT_EQ(engine.Run(3), RunResult::Stopped);
  EXPECT_TRUE(engine.IsFinished());
  uint64_t count = engine.InstructionCount();
  EXPECT_EQ(engine.Run(3), RunResult::Stopped);  // DONE again
  EXPECT_EQ(engine.InstructionCount(), count + 1);
  EXPECT_TRUE(engine.IsFinished());
  EXPECT_TRUE(output.texts.empty());
}

TEST(ScriptEngine, SlicingDoesNotChangeWhatRuns) {
  // Every instruction counts against the budget, whatever the engine runs
  // together; one instruction per slice must give the same program.
  const char* source =
      "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
      "var s = \"\"; var i = 0; var sum = 0;\n"
      "while (i < 30) { s = s . i; sum = sum + i; i = i + 1; if (i > 2 && i < 5) continue; }\n"
      "Print(fib(12) . \" \" . sum . \" \" . s);";
  TestOwner wholeOwner, slicedOwner;
  GameScript whole(&wholeOwner), sliced(&slicedOwner);
  whole.RegisterFunctions({});
  sliced.RegisterFunctions({});
  ScriptTextInput a(source), b(source);
  ASSERT_TRUE(whole.Compile(a));
  ASSERT_TRUE(sliced.Compile(b));
  EXPECT_EQ(whole.Run(1 << 30), RunResult::Stopped);
  uint64_t slices = 0;
  while (sliced.Run(1) != RunResult::Stopped) ++slices;
  ++slices;
  EXPECT_EQ(slicedOwner.lines, wholeOwner.lines);
  EXPECT_EQ(sliced.InstructionCount(), whole.InstructionCount());
  EXPECT_EQ(slices, whole.InstructionCount());
  ASSERT_EQ(wholeOwner.lines.size(), 1u);
  EXPECT_EQ(wholeOwner.lines[0].substr(0, 8), "144 435 ");
}

// Runs `source` to the end in slices of `budget` instructions; the pc after
// every slice, what it printed and the instructions counted.
struct SlicedRun {
  std::vector<int> pcs;
  std::vector<std::string> lines;
  uint64_t instructions = 0;
};

SlicedRun RunInSlices(const std::string& source, int budget) {
  TestOwner owner;
  GameScript script(&owner);
  script.RegisterFunctions({});
  ScriptTextInput input(source);
  SlicedRun run;
  EXPECT_TRUE(script.Compile(input)) << source;
  for (int slice = 0; slice < 1000000; ++slice) {
    RunResult result = script.Run(budget);
    run.pcs.push_back(script.Pc());
    if (result == RunResult::Stopped) break;
  }
  run.lines = owner.lines;
  run.instructions = script.InstructionCount();
  return run;
}

// One instruction a slice runs nothing fused: the reference. Every other
// budget must stop each slice at the pc the reference reaches after that many
// instructions, print the same and count the same.
void ExpectSlicesEndWhereSingleStepsWould(const std::string& source, size_t lineCount) {
  SlicedRun reference = RunInSlices(source, 1);
  ASSERT_EQ(reference.lines.size(), lineCount);
  for (int budget : {2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 100}) {
    SlicedRun run = RunInSlices(source, budget);
    EXPECT_EQ(run.lines, reference.lines) << budget;
    EXPECT_EQ(run.instructions, reference.instructions) << budget;
    for (size_t slice = 0; slice + 1 < run.pcs.size(); ++slice) {
      size_t step = (slice + 1) * static_cast<size_t>(budget) - 1;
      ASSERT_LT(step, reference.pcs.size()) << budget;
      ASSERT_EQ(run.pcs[slice], reference.pcs[step]) << "budget " << budget << ", slice " << slice;
    }
  }
}

TEST(ScriptEngine, FusedSequencesEndEverySliceWhereSingleStepsWould) {
  // The script has a for loop (i++ and a compare-and-branch
  // over jump chains), i--, ++i, i += k, stores of constants and of results,
  // branches on results and a function call.
  const char* source =
      "function f(a, b) { var t = a * b; for (var q = 0; q < 3; q++) t += q; if (t > 10) return t - a; return t + b; }\n"
      "var s = 0; var j = 40; var k = 0;\n"
      "for (var i = 0; i < 12; i++) { s = s + f(i, 2); j--; ++k; k += 3; if (i & 1) continue; s -= 1; }\n"
      "while (j > 20) { j = j - 3; if (j == 25) break; }\n"
      "do { k = k % 7; } while (k > 100);\n"
      "Print(s . \" \" . j . \" \" . k);";
  ExpectSlicesEndWhereSingleStepsWould(source, 1);
}

TEST(ScriptEngine, DirectCallsEndEverySliceWhereSingleStepsWould) {
  // A call takes its arguments straight into the new frame, from the stack,
  // from the variables and constants pushed just before it or from a last
  // argument computed just before it, and goes on past the stores that would
  // have taken them. It must count and stop as those instructions do, also
  // with no arguments, with locals beside them, with texts (shared, then let
  // go) and while the frame tables grow (300 calls deep).
  const char* source =
      "function none() { return 5; }\n"
      "function pair(a, b) { var c = a . b; return c; }\n"
      "function tak(x, y, z) { var w; if (y < x) return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y)); return z; }\n"
      "function down(n) { if (n < 1) return 0; return n + down(n - 1); }\n"
      "var t = \"ab\"; var k = 3;\n"
      "Print(none() . pair(t, k) . pair(\"x\", t) . pair(none(), k + 1) . pair(t . t, 7));\n"
      "Print(tak(6, 3, 1) . \" \" . down(300) . \" \" . t);";
  ExpectSlicesEndWhereSingleStepsWould(source, 2);
  EXPECT_EQ(RunInSlices(source, 1 << 20).lines,
            (std::vector<std::string>{"5ab3xab54abab7", "3 45150 ab"}));
}

TEST(ScriptEngine, ComputedLastArgumentsGoIntoTheFrameAsSingleStepsWould) {
  // A call whose last argument is worked out just before it: with arguments
  // before it on the stack (texts among them), into a function with more
  // locals, and before a call that takes no arguments (the value is not one
  // of its arguments but stays on the stack for the outer call).
  struct Case {
    const char* source;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"function f(n) { if (n < 2) return n; return f(n - 1) + f(n - 2); }\nPrint(f(12));", {"144"}},
      {"function cat(a, b, c) { var d = a . b; return d . c; }\nvar t = \"x\"; var k = 4;\n"
       "Print(cat(t, t . t, k * 2) . cat(k, \"y\", t . 1));",
       {"xxx84yx1"}},
      {"function none() { return 5; }\nfunction two(a, b) { return a - b; }\nvar n = 9;\nPrint(two(n - 1, none()));",
       {"3"}},
  };
  for (const Case& c : cases) {
    SlicedRun single = RunInSlices(c.source, 1);
    SlicedRun whole = RunInSlices(c.source, 1 << 20);
    EXPECT_EQ(whole.lines, c.lines) << c.source;
    EXPECT_EQ(single.lines, whole.lines) << c.source;
    EXPECT_EQ(single.instructions, whole.instructions) << c.source;
    ExpectSlicesEndWhereSingleStepsWould(c.source, c.lines.size());
  }
}

TEST(ScriptEngine, RunawayRecursionStopsAtTheSameCallInSlices) {
  // The depth limit is checked by the direct call paths too: a computed
  // argument, arguments pushed from variables, and a call in a slice of its own.
  for (const char* source : {"function f(n) {\n  return f(n + 1);\n}\nf(1);",
                             "function f(a, b) {\n  return f(b, a);\n}\nvar x = 1; var y = 2;\nf(x, y);"}) {
    SlicedRun single = RunInSlices(source, 1);
    SlicedRun whole = RunInSlices(source, 1 << 20);
    EXPECT_EQ(whole.lines, (std::vector<std::string>{"Runtime Error, line 2: Stack overflow: more than 10000 nested calls"}))
        << source;
    EXPECT_EQ(single.lines, whole.lines) << source;
    EXPECT_EQ(single.instructions, whole.instructions) << source;
  }
}

TEST(ScriptEngine, FusedArithmeticMatchesSingleSteps) {
  // Every Arith opcode in every fused shape (variable with constant or with
  // variable, the result pushed, stored, branched on or returned, and the
  // result applied to the value below, and then stored or branched on), compared with
  // the same script run one instruction at a time, on numbers, numeric and non-numeric
  // texts and zeros.
  const std::vector<std::string> operators = {"+", "-", "*", "/", "%", "<<", ">>", "&", "|",
                                              "^", "&&", "||", "<", ">", "<=", ">=", "==", "!="};
  const std::vector<std::pair<std::string, std::string>> operands = {
      {"7", "2"}, {"-7.5", "2"}, {"\"abc\"", "\"abc\""}, {"\"007\"", "7"},
      {"\"abc\"", "\"abd\""}, {"5", "0"}, {"2147483648", "33"}, {"0", "-1"}};
  for (const std::string& op : operators) {
    for (const auto& [left, right] : operands) {
      std::string source =
          "function g(x, y) { return x " + op + " y; }\n"
          "function h(x) { return x " + op + " " + right + "; }\n"
          "function k(x, y) { return (x + 1) " + op + " (y + 1); }\n"
          "var a = " + left + "; var b = " + right + "; var c = 0;\n"
          "Print(g(a, b)); Print(h(a)); Print(k(a, b));\n"
          "Print(a " + op + " b);\n"
          "Print(a " + op + " " + right + ");\n"
          "c = a " + op + " b; Print(c);\n"
          "c = a " + op + " " + right + "; Print(c);\n"
          "if (a " + op + " b) Print(\"t\"); else Print(\"f\");\n"
          "if (a " + op + " " + right + ") Print(\"t\"); else Print(\"f\");\n"
          "while (a " + op + " b) { Print(\"w\"); break; }\n"
          "Print(1 + a " + op + " b);\n"
          "Print((1 + a) " + op + " " + right + ");\n"
          "c = (a + 1) " + op + " (b + 1); Print(c);\n"
          "c = (1 + a) " + op + " b; Print(c);\n"
          "c = (1 + a) " + op + " " + right + "; Print(c);\n"
          "if ((1 + a) " + op + " b) Print(\"t\"); else Print(\"f\");\n"
          "while ((1 + a) " + op + " " + right + ") { Print(\"w\"); break; }\n";
      SlicedRun single = RunInSlices(source, 1);
      SlicedRun whole = RunInSlices(source, 1 << 20);
      EXPECT_EQ(whole.lines, single.lines) << source;
      EXPECT_EQ(whole.instructions, single.instructions) << source;
    }
  }
}

TEST(ScriptEngine, StepsAndLoopTestsMatchSingleSteps) {
  // v++, v--, v += k and v = v - k run as one step, and a step that goes on to
  // a test of its variable against a constant runs with the test. Each script
  // prints what the same script prints one instruction at a time, and the
  // lines given.
  struct Case {
    const char* source;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      // globals and locals, up and down, whole and other steps
      {"var i = 0; var s = 0; for (i = 0; i < 10; i++) s += i; Print(s . \" \" . i);", {"45 10"}},
      {"function f() { var s = 0; for (var i = 10; i > 0; i -= 3) s = s + i; return s; } Print(f());", {"22"}},
      {"function f(n) { var k = 0; while (k <= n) { k = k + 2; } return k; } Print(f(7));", {"8"}},
      {"var x = 1; while (x != 2.5) x = x + 0.5; Print(x);", {"2.5"}},
      // a step of 0 down keeps a -0
      {"var z = -0; z = z - 0; Print(z); z = z + 0; Print(z);", {"-0", "0"}},
      // texts: a numeric text steps as its number, any other as 1
      {"var t = \"5\"; t++; Print(t); t = \"abc\"; t += 2; Print(t); t = 1; t = t + \"abc\"; Print(t);",
       {"6", "3", "2"}},
      // tests against a text constant: numbers compare with a non-numeric text as text
      {"var i = 0; for (i = 0; i != \"x\"; i++) if (i > 3) break; Print(i);", {"4"}},
      {"var i = 0; do { i++; } while (i == \"3\" || i < 3); Print(i);", {"4"}},
      {"var i = 0; do { i = i + 1; } while (i < \"4\"); Print(i);", {"4"}},
      // a do-while test right after the step, and a failing test named at its line
      {"var i = 0;\ndo { i++; } while (i % 0);\nPrint(i);", {"Runtime Error, line 2: Modulus divide by zero"}},
      // jump chains into the loop's test: continue, nested loops, an else
      {"var s = 0; var i; var j;\n"
       "for (i = 0; i < 6; i++) { if (i & 1) continue; for (j = 0; j < i; j++) { if (j == 1) continue; else s += j; } }\n"
       "Print(s . \" \" . i . \" \" . j);",
       {"5 6 4"}},
  };
  for (const Case& c : cases) {
    SlicedRun single = RunInSlices(c.source, 1);
    SlicedRun whole = RunInSlices(c.source, 1 << 20);
    EXPECT_EQ(whole.lines, c.lines) << c.source;
    EXPECT_EQ(single.lines, whole.lines) << c.source;
    EXPECT_EQ(single.instructions, whole.instructions) << c.source;
    ExpectSlicesEndWhereSingleStepsWould(c.source, c.lines.size());
  }
}

TEST(ScriptValue, NumbersBecomeTheTextOfPercentG) {
  const double numbers[] = {0.0, -0.0, 1, -1, 0.5, 7, 999999, -999999, 999999.5, 1e6, -1e6,
                            1234567, 9999995, 0.0001, 0.00001, 0.000123456, 1.0 / 3, -2.0 / 3,
                            1e15, 1e16, 1e21, 1e100, 1e-300, 5e-324, 2.2250738585072014e-308,
                            1.7976931348623157e308, -2147483648.0, 4294967296.0, 0.1, 0.1 + 0.2,
                            99999.95, 12345.65, 0.00009999995, 2.5, 1e-5, 123456.5, 0.125,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::quiet_NaN()};
  for (double x : numbers) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%g", x);
    char text[ScriptValue::kNumberTextSize];
    EXPECT_EQ(std::string(text, ScriptValue::FormatNumber(x, text)), expected) << expected;
    EXPECT_EQ(ScriptValue::FromNumber(x).ToText(), expected);
  }
  // And a spread of every magnitude and of fractions with few digits.
  uint64_t state = 88172645463325252u;
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double x;
    if (i % 2) {
      std::memcpy(&x, &state, sizeof x);
    } else {
      x = static_cast<double>(state % 100000000) / static_cast<double>(1 + (state >> 40) % 1000);
    }
    char expected[64];
    std::snprintf(expected, sizeof expected, "%g", x);
    char text[ScriptValue::kNumberTextSize];
    ASSERT_EQ(std::string(text, ScriptValue::FormatNumber(x, text)), expected);
  }
}

bool PushName(ScriptEngine& engine, int argCount, void* userData) {
  for (int i = 0; i < argCount; ++i) engine.Pop();
  engine.Push(ScriptValue::FromText(static_cast<const char*>(userData)));
  return true;
}

TEST(ScriptEngine, CallFunctionByName) {
  TestOwner owner;
  GameScript script(&owner);
  script.RegisterFunctions({});
  ScriptTextInput input(
      "Print(\"top\");\n"
      "function Show(a, b) { Print(a . b); }\n"
      "function Two(a, b) { Print(a); }");
  ASSERT_TRUE(script.Compile(input));

  // Missing: nothing changes.
  script.Push(ScriptValue::FromText("kept"));
  EXPECT_FALSE(script.CallFunction("nothere", 1));
  EXPECT_EQ(script.StackSize(), 1u);
  EXPECT_EQ(script.Pc(), 0);

  // Arguments are pushed last first; the top-level code does not run.
  script.Push(ScriptValue::FromText("2"));
  script.Push(ScriptValue::FromText("1"));
  EXPECT_TRUE(script.CallFunction("SHOW", 2));
  EXPECT_EQ(script.StackSize(), 2u);  // only the arguments are kept
  EXPECT_EQ(script.Run(1000), RunResult::Stopped);
  EXPECT_TRUE(script.IsFinished());
  EXPECT_EQ(owner.lines, std::vector<std::string>{"12"});

  // A native function runs at once and leaves the pc on the final DONE.
  script.Push(ScriptValue::FromText("direct"));
  EXPECT_TRUE(script.CallFunction("print", 1));
  EXPECT_TRUE(script.IsFinished());
  EXPECT_EQ(owner.lines.back(), "direct");

  // Fewer arguments than parameters is a run-time error, not a crash.
  EXPECT_TRUE(script.CallFunction("two", 0));
  EXPECT_EQ(script.Run(1000), RunResult::Stopped);
  EXPECT_EQ(owner.lines.back(), "Runtime Error, line 3: Value stack underflow");
}

TEST(ScriptEngine, DuplicateNamesCompiledUseTheLaterByNameTheEarlier) {
  TestOwner owner;
  GameScript script(&owner);
  script.RegisterFunctions({});
  static char first[] = "first", second[] = "second";
  ASSERT_TRUE(script.RegisterFunction("Which", PushName, 0, ParamCheck::Exactly, first));
  ASSERT_TRUE(script.RegisterFunction("WHICH", PushName, 0, ParamCheck::Exactly, second));
  ScriptTextInput input("Print(which());");
  ASSERT_TRUE(script.Compile(input));
  EXPECT_EQ(script.Run(100), RunResult::Stopped);
  EXPECT_EQ(owner.lines, std::vector<std::string>{"second"});
  EXPECT_TRUE(script.CallFunction("which", 0));
  EXPECT_EQ(script.Pop().ToText(), "first");
}

TEST(ScriptEngine, RegisterFunctionChecksItsArguments) {
  ScriptEngine engine;
  EXPECT_FALSE(engine.RegisterFunction("", PushName, 0, ParamCheck::Exactly, nullptr));
  EXPECT_FALSE(engine.RegisterFunction("f", nullptr, 0, ParamCheck::Exactly, nullptr));
  EXPECT_FALSE(engine.RegisterFunction("f", PushName, -1, ParamCheck::Exactly, nullptr));
  EXPECT_FALSE(engine.RegisterFunction("f", PushName, 0, static_cast<ParamCheck>(3), nullptr));
  EXPECT_TRUE(engine.Functions().empty());
  EXPECT_TRUE(engine.RegisterFunction(std::string(300, 'A'), PushName, 0, ParamCheck::AtMost, nullptr));
  EXPECT_EQ(engine.Functions()[0].name, std::string(255, 'a'));
}

TEST(ScriptEngine, PushAndPop) {
  ScriptEngine engine;
  ScriptValue empty = engine.Pop();
  EXPECT_EQ(empty.ToText(), "");
  EXPECT_TRUE(empty.IsNumeric());
  EXPECT_EQ(empty.ToNumber(), 0);
  EXPECT_EQ(engine.Push(ScriptValue::FromNumber(4)), 1);
  EXPECT_EQ(engine.Push(ScriptValue::FromText("x")), 2);
  EXPECT_EQ(engine.Pop().ToText(), "x");
  EXPECT_EQ(engine.Pop().ToNumber(), 4);
}

struct WaitLog {
  int checks = 0;
  int cancels = 0;
  bool ready = false;
};

bool Wait(ScriptEngine&, void* data, bool cancel) {
  auto* log = static_cast<WaitLog*>(data);
  if (cancel) {
    ++log->cancels;
    return true;
  }
  ++log->checks;
  return log->ready;
}

TEST(ScriptEngine, WaitConditions) {
  WaitLog log;
  {
    TestOwner owner;
    GameScript script(&owner);
    script.RegisterFunctions({});
    ScriptTextInput input("Print(1); Print(2);");
    ASSERT_TRUE(script.Compile(input));
    EXPECT_TRUE(script.SetWait(Wait, &log));
    EXPECT_FALSE(script.SetWait(Wait, &log));  // one at a time
    EXPECT_EQ(script.Run(100), RunResult::Waiting);
    EXPECT_EQ(script.Pc(), 0);
    EXPECT_EQ(log.checks, 1);
    log.ready = true;
    EXPECT_EQ(script.Run(100), RunResult::Stopped);
    EXPECT_EQ(owner.lines, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(log.cancels, 0);

    // Calling by name cancels a pending condition.
    log.ready = false;
    ASSERT_TRUE(script.SetWait(Wait, &log));
    script.CallFunction("print", 0);
    EXPECT_EQ(log.cancels, 1);
    // So does destruction.
    ASSERT_TRUE(script.SetWait(Wait, &log));
  }
  EXPECT_EQ(log.cancels, 2);
}

TEST(ScriptEngine, MessagesAreCutToTheirBuffers) {
  TestOutput out;
  ScriptEngine engine;
  ScriptTextInput empty("");
  ASSERT_TRUE(engine.Compile(&empty, &out));
  engine.Print("%s", std::string(3000, 'm').c_str());
  ASSERT_EQ(out.texts.size(), 1u);
  EXPECT_EQ(out.texts[0].size(), 1023u);
  EXPECT_EQ(out.texts[0].substr(1021), "\r\n");

  // A run-time error's text is at most 255 characters.
  auto fails = [](ScriptEngine&, int, void*) { return false; };
  std::string name(255, 'f');
  ScriptRun run = RunScript(name + "();", {{name, fails, 0, ParamCheck::Exactly}});
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(run.lines[0].size(), 255u);
  EXPECT_EQ(run.lines[0].substr(0, 31), "Runtime Error, line 1: C functi");

  // Print hands over at most 2047 characters.
  run = RunScript("var s = \"\"; var i = 0; while (i < 3000) { s .= \"p\"; i++; } Print(s);");
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(run.lines[0], std::string(2047, 'p'));
}

}  // namespace
