// The game's table of running scripts. Every frame each script gets a slice of
// 100 instructions; finished scripts are removed. A script's messages and
// Print texts go to its owner, a line sink such as the console's text box.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/script_engine.h"

// Where a script's lines go: the console text box in the game.
class ScriptOwner {
 public:
  virtual ~ScriptOwner() = default;
  virtual void AddLine(std::string_view text) = 0;
  // The text box shows its input line again (a script ended or was killed).
  virtual void SetShowInput(bool show) = 0;
};

// A native function every script of the manager gets, after "Print", "Sleep"
// and "CheckForKill". It is called with userData, or with the GameScript as
// user data when that is null.
struct ScriptFunctionRegistration {
  std::string name;
  NativeFunction function;
  int paramCount;
  ParamCheck paramCheck;
  void* userData = nullptr;
};

// Opens a script file by its game path; null when it cannot be opened.
using ScriptOpener = std::function<std::unique_ptr<ScriptInput>(std::string_view path)>;

// Milliseconds as a wrapping 32-bit count: what "Sleep" waits by.
using ScriptClock = std::function<uint32_t()>;

class GameScript : public ScriptEngine {
 public:
  // Print texts beyond this are cut.
  static constexpr size_t kMaxPrint = 2047;

  explicit GameScript(ScriptOwner* owner, std::string_view path = {},
                      const ScriptClock* clock = nullptr)
      : owner(owner), path(path), clock(clock), consoleOutput(*this) {}

  // "Print" (1), "Sleep" (1) and "CheckForKill" (0), each Exactly, then
  // `extra`; every one with this script as user data.
  void RegisterFunctions(const std::vector<ScriptFunctionRegistration>& extra);
  // Compiles with the console output, which hands every text to the owner.
  bool Compile(ScriptInput& input) { return ScriptEngine::Compile(&input, &consoleOutput); }

  ScriptOwner* Owner() const { return owner; }
  // The file it was loaded from, for messages about it.
  const std::string& Path() const { return path; }
  bool Killed() const { return killed; }
  void Kill() { killed = true; }
  // The clock its sleeps run by: its manager's, or else the process clock.
  uint32_t Now() const;

 private:
  class ConsoleOutput : public ScriptOutput {
   public:
    explicit ConsoleOutput(GameScript& script) : script(script) {}
    int Print(std::string_view text) override {
      if (script.owner) script.owner->AddLine(text);
      return 1;
    }

   private:
    GameScript& script;
  };

  bool killed = false;
  ScriptOwner* owner;
  std::string path;
  const ScriptClock* clock;
  ConsoleOutput consoleOutput;
};

class ScriptManager {
 public:
  static constexpr int kSlotCount = 255;
  static constexpr int kUpdateBudget = 100;
  static constexpr int kCallBatch = 1000;
  // A call the game waits for gets this many batches (a million instructions,
  // a few milliseconds); a script that needs more is stopped and removed, so
  // that "while (1) { }" cannot freeze the game.
  static constexpr int kCallBatches = 1000;

  explicit ScriptManager(ScriptOpener opener,
                         std::vector<ScriptFunctionRegistration> gameFunctions = {});
  // Flushes: every script is killed, given one more instruction, and removed.
  ~ScriptManager();
  ScriptManager(const ScriptManager&) = delete;
  ScriptManager& operator=(const ScriptManager&) = delete;

  void SetDefaultOwner(ScriptOwner* owner) { defaultOwner = owner; }
  // What the scripts' sleeps wait by from now on; the process clock until set.
  // The game runs them by its own clock, so that a run with fixed frame steps
  // plays its scenes frame for frame alike.
  void SetClock(ScriptClock newClock) { clock = std::move(newClock); }

  // The slot of the new script, or -1 when every slot is taken or the file
  // cannot be opened (the owner is told). A script that failed to compile
  // stays in its slot: it has printed its error.
  int Load(std::string_view path, ScriptOwner* owner = nullptr);
  // Every script runs 100 instructions, then finished ones are removed.
  void Update();
  void RunAll(int budget);
  // Calls a script function by name and runs the script until it stops, or
  // removes the script (its owner is told) when the call outruns its budget.
  void Call(int slot, std::string_view name, int argCount);
  void Push(int slot, const ScriptValue& value);
  void Kill(int slot);
  void KillAll();
  // Removes finished scripts (every script when forced); true when none is left running.
  bool Reap(bool force);
  void Flush();

  GameScript* Script(int slot) const {
    return slot >= 0 && slot < kSlotCount ? slots[slot].get() : nullptr;
  }

 private:
  void Remove(std::unique_ptr<GameScript>& script);

  ScriptOpener opener;
  std::vector<ScriptFunctionRegistration> gameFunctions;
  std::array<std::unique_ptr<GameScript>, kSlotCount> slots;
  int flushBudget = 1;
  ScriptOwner* defaultOwner = nullptr;
  ScriptClock clock;
};
