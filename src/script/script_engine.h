// ScriptEngine holds one compiled script and runs it: constants, code, labels,
// the function table shared by native and script functions, globals, the value
// stack and the call frames. The host runs it a bounded number of instructions
// at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/script_host.h"
#include "script/script_opcodes.h"
#include "script/script_value.h"

struct Instruction {
  int opcode;
  int line;  // source line of the construct that emitted it
  int operand;
};

enum class ParamCheck : int { AtLeast = 0, AtMost = 1, Exactly = 2 };

enum class RunResult : int { Stopped = 0, BudgetUsed = 1, Waiting = 2 };

struct FunctionEntry {
  std::string name;  // lower case
  bool isScript = false;
  int paramCount = 0;
  ParamCheck paramCheck = ParamCheck::Exactly;
  int entryLabel = 0;
  NativeFunction native = nullptr;
  void* userData = nullptr;
  int localCount = 0;  // frame slots: parameters and locals
  bool defined = true;  // false for a prototype not (yet) defined
};

class ScriptEngine {
 public:
  static constexpr int kMaxFunctions = 65536;
  // Variable ids with this bit address a slot of the current call frame.
  static constexpr uint32_t kLocalBit = 0x80000000u;
  // Limits that keep a runaway or corrupt script from taking the host down.
  static constexpr size_t kMaxCallDepth = 10000;
  static constexpr uint32_t kMaxStackSize = 1u << 20;
  static constexpr uint32_t kMaxTextLength = 16u << 20;
  // Printed messages and a run-time error's two halves keep the sizes of the
  // buffers they were made for, terminating zero included.
  static constexpr size_t kPrintBuffer = 1024;
  static constexpr size_t kErrorBuffer = 256;

  ScriptEngine();
  // Cancels a pending wait condition so that it releases its data.
  virtual ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Host operations.
  bool RegisterFunction(std::string_view name, NativeFunction function, int paramCount,
                        ParamCheck paramCheck, void* userData);
  // Compiles the whole source, appending to what is already there. On an error
  // prints "Error, line %d: %s" and returns false.
  bool Compile(ScriptInput* input, ScriptOutput* output);
  RunResult Run(int budget);
  bool IsFinished() const { return pc == static_cast<int>(code.size()) - 1; }
  int Push(const ScriptValue& value);
  // The top value; the empty text when the stack is empty.
  ScriptValue Pop();
  bool SetWait(WaitCondition condition, void* data);
  // Resets the machine keeping `argCount` values as arguments, then calls the
  // first function of that name (ignoring case) so that it returns onto the
  // final DONE. False when there is no such function or after a run-time error.
  bool CallFunction(std::string_view name, int argCount);

  // Messages: the text plus "\r\n" to the output, when there is one.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Ends the script: "Runtime Error, line %d: %s".
  void RuntimeError(int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // Building a program (the compiler, and tests that write bytecode by hand).
  int AddTextConstant(std::string_view text);
  int NewLabel();
  void SetLabel(int label, int instructionIndex) {
    labels[label] = instructionIndex;
    threaded.clear();  // resolved jumps follow the labels
  }
  int Emit(int opcode, int line, int operand);
  // With a local counter: the next frame slot of the function being compiled;
  // without: a new blank global. -1 when the ids are used up.
  int AllocateVariable(int* localCounter, std::string_view name);
  int AddScriptFunction(std::string_view name, int paramCount, int entryLabel, bool defined);
  FunctionEntry& Function(int index) { return functions[index]; }

  // Inspection (disassembler, tests).
  const std::vector<ScriptValue>& Constants() const { return constants; }
  const std::vector<Instruction>& Code() const { return code; }
  const std::vector<int>& Labels() const { return labels; }
  const std::vector<FunctionEntry>& Functions() const { return functions; }
  const std::vector<ScriptValue>& Globals() const { return globals; }
  const std::vector<std::string>& GlobalNames() const { return globalNames; }
  int Pc() const { return pc; }
  ScriptOutput* Output() const { return output; }
  uint32_t StackSize() const { return top; }
  // The last compile or run-time error as printed, without "\r\n".
  const std::string& ErrorText() const { return errorText; }
  bool HadRuntimeError() const { return runtimeErrorSeen; }
  // Instructions executed by every run so far.
  uint64_t InstructionCount() const { return instructionCount; }

 private:
  friend class ScriptCompiler;

  struct CallRecord {
    int returnPc;
    uint32_t frameBase;
    uint32_t localCount;
    // The caller's frame: its slots end where this frame starts.
    uint32_t callerCount;
  };

  void CancelWait();
  void ResetMachine();
  bool GrowStack();
  // Pushes a frame of blank values and the return address; pc := the entry.
  bool EnterFunction(const FunctionEntry& function, int returnPc, int line);
  // Performs CALL outside the run loop (calls by name).
  bool CallOutsideRun(int functionIndex, int argCount, int line);
  void SetCompileError(std::string text);

  std::vector<ScriptValue> constants;
  std::vector<Instruction> code;
  std::vector<int> labels;
  std::vector<FunctionEntry> functions;
  std::vector<ScriptValue> globals;
  std::vector<std::string> globalNames;

  // The value stack; the slots from `top` up hold no text.
  std::vector<ScriptValue> stack;
  uint32_t top = 0;
  // Every call frame's slots, one frame after another; slots from `frameTop` up hold no text.
  std::vector<ScriptValue> frameSlots;
  uint32_t frameTop = 0;
  // The calls in progress: the first `callCount` records.
  std::vector<CallRecord> calls;
  uint32_t callCount = 0;

  // The code as the run loop reads it: each instruction's handler resolved,
  // plus one entry past the end that reports running off the code. A handler
  // may run the instructions that follow too (see script_vm.cpp); `target` and
  // `count` hold what it worked out beforehand.
  struct Threaded {
    const void* handler;
    // A jump: where it lands after the NOOPs and JMPs it meets there. A fused
    // sequence: where it goes on after the NOOPs and JMPs that follow it.
    const Threaded* next;
    // GETVAR and SETVAR of a global: the variable (the globals move only when
    // one is added, which threads the code again); null otherwise.
    ScriptValue* global;
    int operand;
    int line;
    // GETVAR and SETVAR of a local: its slot; no slot (UINT32_MAX) otherwise.
    uint32_t slot;
    // A fused sequence: what its handler needs to know (which jump ends it,
    // the step of an increment, ...) and the instructions it covers.
    int detail;
    int length;
    // Instructions counted beyond this one on the way to `next`; -1 for a
    // jump that runs plainly.
    int skip;
  };
  std::vector<Threaded> threaded;
  // The run loop's handler addresses, and the pass that fills `threaded` with them.
  struct Handlers;
  void Thread(const Handlers& handlers);

  int pc = 0;
  WaitCondition waitCondition = nullptr;
  void* waitData = nullptr;
  ScriptOutput* output = nullptr;
  std::string errorText;
  bool runtimeErrorSeen = false;
  uint64_t instructionCount = 0;
};
