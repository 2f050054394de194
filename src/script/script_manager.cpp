/*
 * Loads scripts into a fixed table of slots and runs them in turn, a slice each. Load registers
 * the native functions and compiles the source; Update then runs the scripts and removes those
 * that have finished. Killing only raises a flag that a script reads through CheckForKill; it
 * frees no slot. The three native functions here find their GameScript through the user data
 * pointer, take their arguments off the stack and leave one result.
 */
#include "script/script_manager.h"

#include <chrono>

namespace {

GameScript& Self(void* userData) { return *static_cast<GameScript*>(userData); }

// Milliseconds of the process clock as a 32-bit count.
uint32_t ClockMs() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Pops every argument and keeps the first (the deepest); blank when there is none.
ScriptValue FirstArgument(ScriptEngine& engine, int argCount) {
  ScriptValue first;
  // The last argument is on top, so for (1, 2, 3) the pops give 3, 2, 1 and the value left is 1.
  for (int i = 0; i < argCount; ++i) first = engine.Pop();
  return first;
}

bool PrintFunction(ScriptEngine& engine, int argCount, void* userData) {
  ScriptValue value = FirstArgument(engine, argCount);
  std::string_view text = value.ToText();
  if (text.size() > GameScript::kMaxPrint) text = text.substr(0, GameScript::kMaxPrint);
  GameScript& script = Self(userData);
  if (ScriptOutput* out = script.Output()) out->Print(text);
  engine.Push(ScriptValue::FromText(""));
  return true;
}

// The deadline travels in the data pointer itself, so there is nothing to free.
// The engine waiting is the sleeping GameScript.
bool SleepUntil(ScriptEngine& engine, void* data, bool cancel) {
  if (cancel) return true;
  uint32_t deadline = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
  // Wrap-safe "clock > deadline".
  return static_cast<int32_t>(static_cast<GameScript&>(engine).Now() - deadline) > 0;
}

// With the clock at 1000, Sleep(50) sets the deadline 1050 and the script goes on at 1051 at the
// earliest, as the test is strict. A negative number gives a deadline already past; a text that is
// not numeric counts as 1.
bool SleepFunction(ScriptEngine& engine, int argCount, void* userData) {
  ScriptValue value = FirstArgument(engine, argCount);
  uint32_t deadline = Self(userData).Now() + static_cast<uint32_t>(value.ToInteger());
  engine.SetWait(SleepUntil, reinterpret_cast<void*>(static_cast<uintptr_t>(deadline)));
  engine.Push(ScriptValue());
  return true;
}

bool CheckForKillFunction(ScriptEngine& engine, int argCount, void* userData) {
  for (int i = 0; i < argCount; ++i) engine.Pop();
  engine.Push(ScriptValue::FromNumber(Self(userData).Killed() ? 1 : 0));
  return true;
}

}  // namespace

// The clock is read through a pointer on each call, so one set later applies at once, even to a
// sleep whose deadline came from the old one.
uint32_t GameScript::Now() const { return clock && *clock ? (*clock)() : ClockMs(); }

void GameScript::RegisterFunctions(const std::vector<ScriptFunctionRegistration>& extra) {
  RegisterFunction("Print", PrintFunction, 1, ParamCheck::Exactly, this);
  RegisterFunction("Sleep", SleepFunction, 1, ParamCheck::Exactly, this);
  RegisterFunction("CheckForKill", CheckForKillFunction, 0, ParamCheck::Exactly, this);
  for (const ScriptFunctionRegistration& r : extra)
    RegisterFunction(r.name, r.function, r.paramCount, r.paramCheck,
                     r.userData ? r.userData : this);
}

ScriptManager::ScriptManager(ScriptOpener opener,
                             std::vector<ScriptFunctionRegistration> gameFunctions)
    : opener(std::move(opener)), gameFunctions(std::move(gameFunctions)) {}

ScriptManager::~ScriptManager() { Flush(); }

int ScriptManager::Load(std::string_view path, ScriptOwner* owner) {
  int slot = 0;
  while (slot < kSlotCount && slots[slot]) ++slot;
  // A full table is refused before the opener runs, and without a message.
  if (slot == kSlotCount) return -1;
  if (!owner) owner = defaultOwner;
  std::unique_ptr<ScriptInput> input = opener ? opener(path) : nullptr;
  if (!input) {
    // Refused rather than kept as a script that silently does nothing.
    if (owner) owner->AddLine("cannot open script: " + std::string(path) + "\r\n");
    return -1;
  }
  auto script = std::make_unique<GameScript>(owner, path, &clock);
  script->RegisterFunctions(gameFunctions);
  script->Compile(*input);
  slots[slot] = std::move(script);
  return slot;
}

void ScriptManager::Update() {
  RunAll(kUpdateBudget);
  Reap(false);
}

// The budget is per script, not shared: with all 255 slots taken, one Update may run 25,500
// instructions.
void ScriptManager::RunAll(int budget) {
  for (auto& script : slots)
    if (script) script->Run(budget);
}

void ScriptManager::Call(int slot, std::string_view name, int argCount) {
  GameScript* script = Script(slot);
  if (!script || !script->CallFunction(name, argCount)) return;
  for (int batch = 0; batch < kCallBatches; ++batch)
    if (script->Run(kCallBatch) == RunResult::Stopped) return;
  // The message comes before Remove, which destroys the script that holds the path and the owner.
  if (script->Owner())
    script->Owner()->AddLine("Script " + script->Path() + " stopped: " + std::string(name) +
                             "() ran past " + std::to_string(kCallBatches * kCallBatch) +
                             " instructions\r\n");
  Remove(slots[slot]);
}

void ScriptManager::Push(int slot, const ScriptValue& value) {
  if (GameScript* script = Script(slot)) script->Push(value);
}

void ScriptManager::Kill(int slot) {
  GameScript* script = Script(slot);
  if (!script) return;
  script->Kill();
  if (script->Owner()) script->Owner()->SetShowInput(true);
}

void ScriptManager::KillAll() {
  for (int slot = 0; slot < kSlotCount; ++slot) Kill(slot);
}

bool ScriptManager::Reap(bool force) {
  bool allGone = true;
  for (auto& script : slots) {
    if (!script) continue;
    if (script->IsFinished() || force) {
      Remove(script);
    } else {
      allGone = false;
    }
  }
  return allGone;
}

// Takes the slot itself by reference, so that the reset leaves it empty for Load. The slot must
// hold a script.
void ScriptManager::Remove(std::unique_ptr<GameScript>& script) {
  if (script->Owner()) script->Owner()->SetShowInput(true);
  script.reset();
}

// The flag goes up before the last run, so that a script whose next instruction calls CheckForKill
// still gets 1.
void ScriptManager::Flush() {
  KillAll();
  RunAll(flushBudget);
  if (!Reap(false)) Reap(true);
}
