/*
 * Feeds short script sources to the compiler and checks the exact error text, the printed output
 * or the emitted instructions. Many tests go through ExpectLines, Lines or Eval, which give each
 * source a fresh GameScript, compile it and run it only if that succeeded. Errors and printed text
 * reach the same owner, so one list of lines describes either outcome. The later tests drive a
 * GameScript directly to look at its code, labels and function table, or to compile more than
 * once.
 */
#include <gtest/gtest.h>

#include "script/script_engine.h"
#include "script_test_support.h"

namespace {

TEST(ScriptCompiler, ErrorsWithTheirLines) {
  ExpectLines({
      {"var x;\nvar x;", {"Error, line 2: 'x' already declared"}},
      {"var g;\nfunction f() {\n var g;\n}", {"Error, line 3: 'g' already declared"}},
      {"function f() { var print; }", {"Error, line 1: 'print' already declared"}},
      {"function print(x) {}", {"Error, line 1: 'print' already declared"}},
      {"function f() {} function f() {}", {"Error, line 1: 'f' already declared"}},
      {"function f(a, a) {}", {"Error, line 1: 'a' already declared"}},
      {"Print(y);", {"Error, line 1: Undeclared identifier 'y'"}},
      {"x = 1;", {"Error, line 1: Undeclared identifier 'x'"}},
      {"f();\nfunction f() {}", {"Error, line 1: 'f' is not a function"}},
      {"var x; x(1);", {"Error, line 1: 'x' is not a function"}},
      {"prototype f(a);\nfunction f(a, b) {}", {"Error, line 2: Parameters for 'f()' definition don't match prototype"}},
      {"prototype f();\nvar x;", {"Error, line 2: Function 'f()' prototyped but not defined"}},
      {"\n\nbreak;", {"Error, line 3: Illegal break"}},
      {"continue\n;", {"Error, line 1: Illegal continue"}},
      {"return 1;", {"Error, line 1: Illegal return"}},
      {"print = 1;", {"Error, line 1: Not a variable: 'print'"}},
      {"var x = print;", {"Error, line 1: Not a variable: 'print'"}},
      {"5 = 3;", {"Error, line 1: Expected identifier"}},
      {"++5;", {"Error, line 1: Expected identifier"}},
      {"function f(1) {}", {"Error, line 1: Expected identifier"}},
      {"var;", {"Error, line 1: Expected 'identifier', got ';'"}},
      {"var x = ;", {"Error, line 1: Expected identifier, constant or '('"}},
      {"else;", {"Error, line 1: Expected identifier, constant or '('"}},
      {"if (1\n", {"Error, line 2: Expected ')', got 'end-of-script'"}},
      {"var x = 1", {"Error, line 1: Expected ';', got 'end-of-script'"}},
      {"Print(1, 2);", {"Error, line 1: 'print()' doesn't take 2 parameters"}},
      {"CheckForKill(1);", {"Error, line 1: 'checkforkill()' doesn't take 1 parameters"}},
      {"{ function f() {} }", {"Error, line 1: Functions must have global scope"}},
      {"function f() { prototype g(); }", {"Error, line 1: Functions must have global scope"}},
      {"{ var x;\n", {"Error, line 2: Unexpected end of script"}},
      {"var a = 1 ? 2;", {"Error, line 1: Expected ';', got '?'"}},
  });
}

TEST(ScriptCompiler, DeepNestingIsAnErrorNotACrash) {
  std::string parens = "Print(" + std::string(5000, '(') + "1" + std::string(5000, ')') + ");";
  EXPECT_EQ(Lines(parens), std::vector<std::string>{"Error, line 1: Nesting too deep (max is 200 levels)"});
  std::string blocks = std::string(5000, '{') + std::string(5000, '}');
  EXPECT_EQ(Lines(blocks), std::vector<std::string>{"Error, line 1: Nesting too deep (max is 200 levels)"});
  // The space after each minus matters: written together, two of them would be read as '--' and
  // not as two negations.
  std::string negations = "Print(";
  for (int i = 0; i < 5000; ++i) negations += "- ";
  negations += "1);";
  EXPECT_EQ(Lines(negations), std::vector<std::string>{"Error, line 1: Nesting too deep (max is 200 levels)"});
  EXPECT_EQ(Eval(std::string(100, '(') + "2" + std::string(100, ')')), "2");
}

// The result shows which operator bound tighter. '1 < 2 . 0' is 1 because the text 20 is built
// first; comparing first would give 10. '1 | 2 ^ 3 & 1' goes 3 & 1 = 1, 2 ^ 1 = 3, 1 | 3 = 3.
// Unary plus yields the magnitude, hence 3 for '+-3'.
TEST(ScriptCompiler, PrecedenceAndAssociativity) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1 + 2 * 3", "7"},         {"(1 + 2) * 3", "9"},      {"10 - 4 - 3", "3"},
      {"100 / 10 / 5", "2"},      {"2 * 3 % 4", "2"},        {"\"a\" . 1 + 2", "a3"},
      {"1 . 2 == 12", "1"},       {"1 < 2 . 0", "1"},        {"1 << 2 + 1", "8"},
      {"1 | 2 ^ 3 & 1", "3"},     {"1 || 0 && 0", "1"},      {"2 == 1 < 2", "0"},
      {"-2 * -3", "6"},           {"!0 + 1", "2"},           {"~0", "-1"},
      {"+-3", "3"},               {"- -3", "3"},             {"1 - -1", "2"},
      {"2 * 3 . 4", "64"},        {"1 + 1 << 1 + 1", "8"},   {"5 & 3 == 3", "1"},
  };
  for (const auto& [expression, expected] : cases) EXPECT_EQ(Eval(expression), expected) << expression;
}

// Division keeps the fraction but % works on whole numbers: 14 / 4 is 3.5, then 3.5 % 2 becomes 3
// % 2 = 1. Postfix forms yield the value before the step, prefix forms the one after.
TEST(ScriptCompiler, AssignmentsAndIncrements) {
  ExpectLines({
      {"var a; var b; a = b = 3; Print(a . b);", {"33"}},
      {"var x = 10; x -= 3; x *= 2; Print(x); x /= 4; Print(x); x %= 2; Print(x);", {"14", "3.5", "1"}},
      {"var x = 2; Print(x += 3); Print(x);", {"5", "5"}},
      {"var i = 5; Print(i++); Print(i); Print(++i); Print(i--); Print(--i);", {"5", "6", "7", "7", "5"}},
      {"var x = 5; Print(-x . \"\"); var y = 0 - 4; Print(+y);", {"-5", "4"}},
  });
}

// There is no short circuit: f() runs although the left side already settles the result. Its line
// comes first, since the argument is worked out before the outer Print is called.
TEST(ScriptCompiler, LogicalOperatorsEvaluateBothSides) {
  ExpectLines({
      {"function f() { Print(\"f\"); return 1; } Print(0 && f()); Print(1 || f());", {"f", "0", "f", "1"}},
  });
}

// Locals belong to one call: x starts empty again on the second f(), and f(2) holds 4, 2 and 0 in
// three frames that print from the innermost out. A function that returns nothing yields an empty
// text, and exit inside a function ends the whole script.
TEST(ScriptCompiler, FunctionsAndCalls) {
  ExpectLines({
      {"function fact(n) { if (n < 2) return 1; return n * fact(n - 1); } Print(fact(6));", {"720"}},
      {"function f(a, b, c) { return a . b . c; } Print(f(1, 2, 3));", {"123"}},
      {"function f(a, b) { return a . b; } Print(f(1, 2,));", {"12"}},
      {"function f() {} Print(f() . \"|\"); function g() { return; } Print(g() . \"|\");", {"|", "|"}},
      {"prototype g(x); function f(x) { return g(x) + 1; } function g(x) { return x * 2; } Print(f(3));", {"7"}},
      {"function f() { var x; x .= \"a\"; return x; } Print(f()); Print(f());", {"a", "a"}},
      {"var g = 1; function f() { g = g + 1; } f(); f(); Print(g);", {"3"}},
      {"function f(n) { var local = n * 2; if (n > 0) f(n - 1); Print(local); } f(2);", {"0", "2", "4"}},
      {"Print(1); exit; Print(2);", {"1"}},
      {"function f() { Print(\"in\"); exit; } f(); Print(\"after\");", {"in"}},
  });
}

// Keeps the contract of a native function: take argCount values off the stack, push one result,
// return true for success. The result is the count itself, so a script can print how many
// arguments arrived.
bool Pass(ScriptEngine& engine, int argCount, void*) {
  for (int i = 0; i < argCount; ++i) engine.Pop();
  engine.Push(ScriptValue::FromNumber(argCount));
  return true;
}

TEST(ScriptCompiler, ParameterChecksOfNativeFunctions) {
  std::vector<ScriptFunctionRegistration> natives = {
      {"AtLeastOne", Pass, 1, ParamCheck::AtLeast},
      {"AtMostTwo", Pass, 2, ParamCheck::AtMost},
      {"ExactlyTwo", Pass, 2, ParamCheck::Exactly},
  };
  auto lines = [&](const char* source) { return RunScript(source, natives).lines; };
  EXPECT_EQ(lines("Print(atleastone(1) . atleastone(1, 2, 3));"), std::vector<std::string>{"13"});
  EXPECT_EQ(lines("atleastone();"), std::vector<std::string>{"Error, line 1: 'atleastone()' doesn't take 0 parameters"});
  EXPECT_EQ(lines("Print(atmosttwo() . atmosttwo(1, 2));"), std::vector<std::string>{"02"});
  EXPECT_EQ(lines("atmosttwo(1, 2, 3);"), std::vector<std::string>{"Error, line 1: 'atmosttwo()' doesn't take 3 parameters"});
  EXPECT_EQ(lines("Print(EXACTLYTWO(1, 2));"), std::vector<std::string>{"2"});
  EXPECT_EQ(lines("exactlytwo(1);"), std::vector<std::string>{"Error, line 1: 'exactlytwo()' doesn't take 1 parameters"});
}

// A variable ends with its block, loop or if branch. The else branch is different: it opens no
// scope of its own, so y stays visible after it. f may have a local v because the global v is
// declared later; with the global first it would be an error.
TEST(ScriptCompiler, Scopes) {
  ExpectLines({
      {"{ var x = 1; } var x = 2; Print(x);", {"2"}},
      {"if (1) var x = 1; Print(x);", {"Error, line 1: Undeclared identifier 'x'"}},
      {"if (0) ; else var y = 2; Print(y);", {"2"}},
      {"for (var i = 0; i < 3; i++) Print(i);", {"0", "1", "2"}},
      {"for (var i = 0; i < 1; i++) ; Print(i);", {"Error, line 1: Undeclared identifier 'i'"}},
      {"while (0) var w; Print(w);", {"Error, line 1: Undeclared identifier 'w'"}},
      {"function f(p) { return p; } Print(p);", {"Error, line 1: Undeclared identifier 'p'"}},
      {"function f() { var v = 1; return v; } var v = 3; Print(f() . v);", {"13"}},
      {"var x = 1; { var y = x + 1; Print(y); }", {"2"}},
  });
}

// 'continue' in a for loop still runs the step, and in a do loop goes on to the condition: with i
// at 2 the rest of the body is skipped, 2 < 3 holds, and the next pass prints 3.
TEST(ScriptCompiler, Loops) {
  ExpectLines({
      {"for (var i = 0; ; i++) { if (i == 1) continue; if (i > 3) break; Print(i); }", {"0", "2", "3"}},
      {"var i = 0; while (i < 5) { i++; if (i == 2) continue; if (i == 4) break; Print(i); }", {"1", "3"}},
      {"var i = 0; do { Print(i); i++; } while (i < 3);", {"0", "1", "2"}},
      {"var i = 0; do { i++; if (i == 2) continue; Print(i); } while (i < 3);", {"1", "3"}},
      {"var i; var j; j = 10; for (i = 0; i < 2; i++, j--,) Print(i . j);", {"010", "19"}},
      {"for (var i = 0; i < 2; i++) for (var j = 0; j < 2; j++) { if (j) break; Print(i . j); }", {"00", "10"}},
  });
}

std::vector<int> Opcodes(const ScriptEngine& engine) {
  std::vector<int> ops;
  for (const Instruction& in : engine.Code()) ops.push_back(in.opcode);
  return ops;
}

TEST(ScriptCompiler, CodeLayout) {
  TestOwner owner;
  {
    ScriptEngine engine;
    ScriptTextInput input("  # nothing\n");
    ASSERT_TRUE(engine.Compile(&input, nullptr) == false);  // no output: refused
    ScriptTextInput again("  # nothing\n");
    GameScript script(&owner);
    ASSERT_TRUE(script.Compile(again));
    EXPECT_EQ(Opcodes(script), std::vector<int>{kOpDone});
  }
  {
    GameScript script(&owner);
    ScriptTextInput input("function f(a, b) { var c; }");
    ASSERT_TRUE(script.Compile(input));
    // By index: 0 jumps to 11 so that top-level code does not fall into the body, 1 is the entry,
    // 2 to 5 store and drop the two arguments, 6 to 8 give c a value although the source has none,
    // 9 and 10 return a value for a body without return, and 12 ends the script.
    EXPECT_EQ(Opcodes(script),
              (std::vector<int>{kOpJmp, kOpNoop, kOpSetVar, kOpPop, kOpSetVar, kOpPop, kOpPush,
                                kOpSetVar, kOpPop, kOpPush, kOpReturn, kOpNoop, kOpDone}));
    const FunctionEntry& f = script.Functions().back();
    EXPECT_EQ(f.name, "f");
    EXPECT_TRUE(f.isScript);
    EXPECT_EQ(f.paramCount, 2);
    EXPECT_EQ(f.localCount, 3);
    EXPECT_EQ(script.Labels()[f.entryLabel], 1);
    // The last parameter is bound first.
    EXPECT_EQ(static_cast<uint32_t>(script.Code()[2].operand), ScriptEngine::kLocalBit | 1);
    // kLocalBit marks the rest of the operand as the number of a local; without it the number
    // would name a global.
    EXPECT_EQ(static_cast<uint32_t>(script.Code()[4].operand), ScriptEngine::kLocalBit | 0);
    EXPECT_EQ(script.Code()[0].operand, 0);  // label 0: the skip label
    // Jump operands are label numbers; the label table turns them into instruction indexes.
    EXPECT_EQ(script.Labels()[0], 11);
  }
  EXPECT_TRUE(owner.lines.empty());
}

TEST(ScriptCompiler, FailedCompileKeepsWhatItEmitted) {
  TestOwner owner;
  GameScript script(&owner);
  script.RegisterFunctions({});
  ScriptTextInput input("Print(\"before\");\nvar x = ;");
  EXPECT_FALSE(script.Compile(input));
  EXPECT_EQ(owner.lines, std::vector<std::string>{"Error, line 2: Expected identifier, constant or '('"});
  EXPECT_EQ(script.ErrorText(), "Error, line 2: Expected identifier, constant or '('");
  // What was emitted before the error runs, then falls off the end.
  EXPECT_EQ(script.Run(100), RunResult::Stopped);
  EXPECT_EQ(owner.lines, (std::vector<std::string>{
                             "Error, line 2: Expected identifier, constant or '('", "before",
                             "Runtime Error, line 0: Reached end of VM code without hitting OP_DONE"}));
  EXPECT_TRUE(script.IsFinished());
}

// Functions stay from one Compile to the next on the same GameScript, so the second source may
// call twice() and the third may not declare it again.
TEST(ScriptCompiler, SecondCompileSeesEarlierFunctions) {
  TestOwner owner;
  GameScript script(&owner);
  script.RegisterFunctions({});
  ScriptTextInput first("function twice(x) { return x * 2; }");
  ASSERT_TRUE(script.Compile(first));
  ScriptTextInput second("var x = twice(4);");
  ASSERT_TRUE(script.Compile(second));
  ScriptTextInput third("function twice(y) {}");
  EXPECT_FALSE(script.Compile(third));
  EXPECT_EQ(owner.lines.back(), "Error, line 1: 'twice' already declared");
}

// A CALL operand holds the function's index in its low 16 bits and the argument count above them,
// so 65536 entries is the most it can address. Native functions and script prototypes share the
// table.
TEST(ScriptCompiler, FunctionTableLimit) {
  TestOwner owner;
  GameScript script(&owner);
  script.RegisterFunctions({});
  // Native functions may repeat a name, so one name is enough to fill the table.
  while (script.Functions().size() < ScriptEngine::kMaxFunctions)
    ASSERT_TRUE(script.RegisterFunction("n", Pass, 0, ParamCheck::Exactly, nullptr));
  EXPECT_FALSE(script.RegisterFunction("one_more", Pass, 0, ParamCheck::Exactly, nullptr));
  ScriptTextInput input("prototype f();");
  EXPECT_FALSE(script.Compile(input));
  EXPECT_EQ(owner.lines.back(), "Error, line 1: Can't add 'f()' - Reached 65536-function limit");
}

}  // namespace
