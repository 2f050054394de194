/*
 * Loads scripts held in memory into the manager's slots, drives them with Update, RunAll, Call and
 * Kill, and checks what each owner is told and when a slot becomes free. The manager gets its
 * sources through an opener that Files supplies. Files and owners are declared before the manager
 * and so outlive it, which matters because its destructor still reports to the owners of loaded
 * scripts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "script/script_manager.h"
#include "script_test_support.h"

namespace {

// Scripts by path, held in memory.
class Files {
 public:
  void Add(const std::string& path, const std::string& source) { sources[path] = source; }
  // The opener keeps a pointer to this object, which must therefore stay in place while the
  // manager can load. Each call makes a new input, so one path can be loaded many times. Null
  // stands for a script that cannot be opened.
  ScriptOpener Opener() {
    return [this](std::string_view path) -> std::unique_ptr<ScriptInput> {
      auto found = sources.find(std::string(path));
      if (found == sources.end()) return nullptr;
      return std::make_unique<ScriptTextInput>(found->second);
    };
  }

 private:
  std::map<std::string, std::string> sources;
};

TEST(ScriptManager, ScriptsInterleaveAHundredInstructionsPerUpdate) {
  Files files;
  files.Add("a", "while (1) Print(\"a\");");
  files.Add("b", "while (1) Print(\"b\");");
  TestOwner owner;
  ScriptManager manager(files.Opener());
  manager.SetDefaultOwner(&owner);
  ASSERT_EQ(manager.Load("a"), 0);
  ASSERT_EQ(manager.Load("b"), 1);

  // One pass of the loop is 7 instructions (the label's NOOP, PUSH, JF, PUSH,
  // CALL, POP, JMP): 100 instructions print 14 times.
  manager.Update();
  // Slot 0 spends its whole slice before slot 1 starts, so the lines come in two blocks and do not
  // alternate.
  std::vector<std::string> expected(14, "a");
  expected.insert(expected.end(), 14, "b");
  EXPECT_EQ(owner.lines, expected);

  // 100 is not a multiple of 7, so a slice can begin in mid-loop. CALL is the fifth instruction of
  // a pass, so after 100, 200 and 300 instructions a script has printed 14, 28 and 43 times: its
  // third slice shows 15.
  for (int update = 0; update < 5; ++update) {
    owner.lines.clear();
    manager.Update();
    size_t as = 0;
    while (as < owner.lines.size() && owner.lines[as] == "a") ++as;
    EXPECT_GE(as, 14u);
    EXPECT_LE(as, 15u);
    EXPECT_EQ(owner.lines.size(), 2 * as);
    for (size_t i = as; i < owner.lines.size(); ++i) EXPECT_EQ(owner.lines[i], "b");
  }
}

// Update removes a script in the same call in which it finishes, and its owner then gets the input
// line back. The long script needs more than one slice of 100 instructions, so it keeps its slot,
// and Reap(false) reports that not every slot is empty.
TEST(ScriptManager, FinishedScriptsAreReapedAndTheInputLineShown) {
  Files files;
  files.Add("short", "Print(\"done\");");
  files.Add("long", "var i = 0; while (i < 1000) i++;");
  TestOwner shortOwner, longOwner;
  ScriptManager manager(files.Opener());
  int a = manager.Load("short", &shortOwner);
  int b = manager.Load("long", &longOwner);
  manager.Update();
  EXPECT_EQ(manager.Script(a), nullptr);
  EXPECT_TRUE(shortOwner.showInput);
  EXPECT_EQ(shortOwner.lines, std::vector<std::string>{"done"});
  ASSERT_NE(manager.Script(b), nullptr);
  EXPECT_FALSE(longOwner.showInput);
  EXPECT_FALSE(manager.Reap(false));
  // The freed slot is taken again first.
  EXPECT_EQ(manager.Load("short", &shortOwner), a);
}

// Load still returns a slot when the source does not compile. The next Update runs what was
// emitted before the error, and the script is removed once that run stops.
TEST(ScriptManager, ACompileErrorStaysInItsSlot) {
  Files files;
  files.Add("broken", "Print(\"before\");\nvar = 1;");
  TestOwner owner;
  ScriptManager manager(files.Opener());
  manager.SetDefaultOwner(&owner);
  int slot = manager.Load("broken");
  ASSERT_GE(slot, 0);
  ASSERT_NE(manager.Script(slot), nullptr);
  EXPECT_EQ(owner.lines, std::vector<std::string>{"Error, line 2: Expected 'identifier', got '='"});
  manager.Update();
  EXPECT_EQ(owner.lines, (std::vector<std::string>{
                             "Error, line 2: Expected 'identifier', got '='", "before",
                             "Runtime Error, line 0: Reached end of VM code without hitting OP_DONE"}));
  EXPECT_EQ(manager.Script(slot), nullptr);
}

TEST(ScriptManager, LoadRefusals) {
  Files files;
  files.Add("quick", "exit;");
  TestOwner owner;
  ScriptManager manager(files.Opener());
  manager.SetDefaultOwner(&owner);
  EXPECT_EQ(manager.Load("..\\scripts\\typo.shil"), -1);
  EXPECT_EQ(owner.lines, std::vector<std::string>{"cannot open script: ..\\scripts\\typo.shil"});

  owner.lines.clear();
  // Load does not run the script, so even one that exits at once holds its slot until the next
  // Update.
  for (int i = 0; i < ScriptManager::kSlotCount; ++i) ASSERT_EQ(manager.Load("quick"), i);
  // A full table is refused without a message, unlike a path that cannot be opened.
  EXPECT_EQ(manager.Load("quick"), -1);
  EXPECT_TRUE(owner.lines.empty());
  manager.Update();
  EXPECT_TRUE(manager.Reap(false));
}

TEST(ScriptManager, CallByName) {
  Files files;
  files.Add("enemy",
            "var handle = -1;\n"
            "function SetCharacterHandle(h) { handle = h; Print(\"handle \" . h); }\n"
            "Print(\"top level\");");
  TestOwner owner;
  ScriptManager manager(files.Opener());
  int slot = manager.Load("enemy", &owner);
  GameScript* script = manager.Script(slot);
  ASSERT_NE(script, nullptr);

  // A function the script does not have: nothing changes.
  manager.Push(slot, ScriptValue::FromNumber(7));
  manager.Call(slot, "ShowAppInfo", 0);
  EXPECT_EQ(script->Pc(), 0);
  EXPECT_EQ(script->StackSize(), 1u);
  EXPECT_FALSE(script->IsFinished());
  EXPECT_TRUE(owner.lines.empty());

  // Call runs the function to its end before it returns, with the 7 pushed earlier as h; the
  // failed call above left it on the stack. The script then counts as finished, so its top-level
  // code does not run.
  manager.Call(slot, "setcharacterhandle", 1);
  EXPECT_EQ(owner.lines, std::vector<std::string>{"handle 7"});
  EXPECT_TRUE(script->IsFinished());
  manager.Update();
  EXPECT_EQ(manager.Script(slot), nullptr);
  EXPECT_EQ(owner.lines, std::vector<std::string>{"handle 7"});

  // Empty slots are ignored.
  manager.Call(slot, "setcharacterhandle", 1);
  manager.Push(slot, ScriptValue());
  manager.Kill(slot);
}

// A call the game waits for cannot hold it forever: a loop, or a Sleep that
// game time (stopped while the game waits) never ends, is cut off and the
// script removed, and the other scripts go on.
TEST(ScriptManager, ACallThatNeverReturnsIsStoppedAndRemoved) {
  Files files;
  files.Add("..\\scripts\\enemy.shil", "function SetCharacterHandle(h) { while (1) { } }");
  files.Add("sleepy", "function SetCharacterHandle(h) { Sleep(60000); }");
  files.Add("other", "while (1) Print(\"other\");");
  TestOwner owner;
  ScriptManager manager(files.Opener());
  for (const char* path : {"..\\scripts\\enemy.shil", "sleepy"}) {
    int slot = manager.Load(path, &owner);
    int other = manager.Load("other", &owner);
    manager.Push(slot, ScriptValue::FromNumber(1));
    manager.Call(slot, "SetCharacterHandle", 1);
    // Call itself removes the script it cut off; no Update is needed.
    EXPECT_EQ(manager.Script(slot), nullptr) << path;
    ASSERT_FALSE(owner.lines.empty());
    EXPECT_EQ(owner.lines.back(), "Script " + std::string(path) +
                                      " stopped: SetCharacterHandle() ran past 1000000 instructions");
    EXPECT_TRUE(owner.showInput);
    // Ten instructions are enough for one line, since the loop's CALL is the fifth.
    manager.RunAll(10);
    EXPECT_EQ(owner.lines.back(), "other") << "the other script runs on";
    // This loop does not ask CheckForKill, so Kill alone would not end it.
    manager.Kill(other);
    manager.Reap(true);
    owner.lines.clear();
  }
}

TEST(ScriptManager, SleepSuspendsOnlyItsOwnScript) {
  Files files;
  files.Add("sleeper", "Print(\"before\"); Sleep(60000); Print(\"after\");");
  files.Add("napper", "Sleep(20); Print(\"woke\");");
  files.Add("busy", "var i = 0; while (i < 250) i++; Print(\"busy done\");");
  TestOwner sleeper, napper, busy;
  ScriptManager manager(files.Opener());
  int s = manager.Load("sleeper", &sleeper);
  manager.Load("napper", &napper);
  manager.Load("busy", &busy);
  // Fifty updates give the busy script up to 5000 instructions, 20 for each of its 250 passes,
  // while the sleeper waits without holding up the others.
  for (int i = 0; i < 50; ++i) manager.Update();
  EXPECT_EQ(sleeper.lines, std::vector<std::string>{"before"});
  EXPECT_EQ(busy.lines, std::vector<std::string>{"busy done"});
  ASSERT_NE(manager.Script(s), nullptr);
  EXPECT_FALSE(manager.Script(s)->IsFinished());

  // Polls until the napper wakes instead of sleeping for a fixed time, so a slow machine does not
  // fail the test; the ten seconds only bound the wait. The sleeper's 60 seconds lie well beyond
  // that.
  auto start = std::chrono::steady_clock::now();
  while (napper.lines.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    manager.Update();
  }
  EXPECT_EQ(napper.lines, std::vector<std::string>{"woke"});
  EXPECT_EQ(sleeper.lines, std::vector<std::string>{"before"});
}

// Kill only sets a flag, which the script has to notice through CheckForKill. The owner gets the
// input line back at once, while the script stays in its slot until it has printed its last line
// and finished.
TEST(ScriptManager, KillIsSeenThroughCheckForKill) {
  Files files;
  files.Add("loop", "Print(CheckForKill()); while (!CheckForKill()) { } Print(\"killed \" . CheckForKill());");
  TestOwner owner;
  ScriptManager manager(files.Opener());
  int slot = manager.Load("loop", &owner);
  for (int i = 0; i < 5; ++i) manager.Update();
  EXPECT_EQ(owner.lines, std::vector<std::string>{"0"});
  EXPECT_FALSE(owner.showInput);
  manager.Kill(slot);
  EXPECT_TRUE(owner.showInput);
  EXPECT_TRUE(manager.Script(slot)->Killed());
  manager.Update();
  EXPECT_EQ(owner.lines, (std::vector<std::string>{"0", "killed 1"}));
  EXPECT_EQ(manager.Script(slot), nullptr);
}

// The inner block destroys the manager before the checks. The one Update starts the scripts but
// finishes none: one loops forever, one waits for a kill and one sleeps.
TEST(ScriptManager, FlushAtDestructionRemovesEveryScript) {
  Files files;
  files.Add("stubborn", "while (1) { }");
  files.Add("polite", "while (!CheckForKill()) { } Print(\"bye\");");
  files.Add("asleep", "Sleep(60000);");
  TestOwner a, b, c;
  {
    ScriptManager manager(files.Opener());
    manager.Load("stubborn", &a);
    manager.Load("polite", &b);
    manager.Load("asleep", &c);
    manager.Update();
  }
  // One instruction each was not enough for the polite script to say bye.
  EXPECT_TRUE(b.lines.empty());
  EXPECT_TRUE(a.showInput);
  EXPECT_TRUE(b.showInput);
  EXPECT_TRUE(c.showInput);
}

// Needs the GameScript as userData, and that script must have an owner. The text is copied while
// the popped value still exists, the remaining arguments are dropped, and an empty value is pushed
// as the result.
bool TellOwner(ScriptEngine& engine, int argCount, void* userData) {
  auto& script = *static_cast<GameScript*>(userData);
  std::string text(engine.Pop().ToText());
  for (int i = 1; i < argCount; ++i) engine.Pop();
  script.Owner()->AddLine("game: " + text);
  engine.Push(ScriptValue());
  return true;
}

TEST(ScriptManager, GameFunctionsAreRegisteredAfterTheOwnOnes) {
  Files files;
  files.Add("cut", "TellOwner(\"hello\"); Print(\"x\");");
  TestOwner owner;
  ScriptManager manager(files.Opener(), {{"TellOwner", TellOwner, 1, ParamCheck::Exactly}});
  int slot = manager.Load("cut", &owner);
  const auto& functions = manager.Script(slot)->Functions();
  ASSERT_EQ(functions.size(), 4u);
  EXPECT_EQ(functions[0].name, "print");
  EXPECT_EQ(functions[1].name, "sleep");
  EXPECT_EQ(functions[2].name, "checkforkill");
  EXPECT_EQ(functions[3].name, "tellowner");
  // The registration names no userData, and the manager's script is filled in; the cast in
  // TellOwner depends on this.
  EXPECT_EQ(functions[3].userData, manager.Script(slot));
  manager.RunAll(100);
  EXPECT_EQ(owner.lines, (std::vector<std::string>{"game: hello", "x"}));
}

// With neither a default owner nor one given to Load, the printed line and the division error go
// nowhere. The script still stops on the error and leaves its slot.
TEST(ScriptManager, ScriptWithoutOwnerRunsSilently) {
  Files files;
  files.Add("quiet", "Print(1); var x = 1 / 0;");
  ScriptManager manager(files.Opener());
  int slot = manager.Load("quiet");
  ASSERT_GE(slot, 0);
  manager.Update();
  EXPECT_EQ(manager.Script(slot), nullptr);
}

}  // namespace
