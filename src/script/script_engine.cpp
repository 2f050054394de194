/*
 * Serves both sides of the script machine: the host registers functions, compiles, moves values
 * and calls by name, while the compiler builds the program through methods that hand back the
 * indices and ids its code refers to. A script has ended when `pc` stands on the last instruction;
 * a run-time error moves it there at once. Both kinds of error leave their text in `errorText` and
 * print it to the output last given to Compile.
 */
#include "script/script_engine.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "script/script_compiler.h"

namespace {

// vsnprintf into a string cut to fit a C buffer of `bufferSize` bytes.
std::string FormatCut(size_t bufferSize, const char* format, va_list args) {
  std::string text(bufferSize, '\0');
  int n = std::vsnprintf(text.data(), bufferSize, format, args);
  // vsnprintf reports the length it wanted, not what it wrote: 300 characters into 256 bytes give
  // n = 300, and the text is cut to 255, dropping the terminating zero.
  text.resize(n < 0 ? 0 : std::min(static_cast<size_t>(n), bufferSize - 1));
  return text;
}

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

ScriptEngine::ScriptEngine() {
  // These three must stay first and in this order: the lexer returns index 1 for a plain 0 without
  // adding a constant.
  AddTextConstant("");
  AddTextConstant("0");
  AddTextConstant("1");
}

ScriptEngine::~ScriptEngine() { CancelWait(); }

bool ScriptEngine::RegisterFunction(std::string_view name, NativeFunction function,
                                    int paramCount, ParamCheck paramCheck, void* userData) {
  int check = static_cast<int>(paramCheck);
  if (functions.size() >= kMaxFunctions || name.empty() || !function || paramCount < 0 ||
      check < 0 || check > 2)
    return false;
  FunctionEntry entry;
  entry.name = ToLower(name.substr(0, 255));
  entry.isScript = false;
  entry.paramCount = paramCount;
  entry.paramCheck = paramCheck;
  entry.native = function;
  entry.userData = userData;
  entry.defined = true;
  functions.push_back(std::move(entry));
  return true;
}

bool ScriptEngine::Compile(ScriptInput* input, ScriptOutput* out) {
  if (!input || !out) return false;
  output = out;
  ScriptCompiler compiler(*this, *input);
  if (!compiler.CompileProgram()) {
    Print("%s", errorText.c_str());
    return false;
  }
  pc = 0;
  return true;
}

int ScriptEngine::Push(const ScriptValue& value) {
  if (top == stack.size()) GrowStack();
  if (top == stack.size()) stack.emplace_back();  // the host is not held to the limit
  stack[top++] = value;
  return static_cast<int>(top);
}

ScriptValue ScriptEngine::Pop() {
  if (top == 0) return ScriptValue::FromText("");
  return std::move(stack[--top]);
}

bool ScriptEngine::SetWait(WaitCondition condition, void* data) {
  if (waitCondition) return false;
  waitCondition = condition;
  waitData = data;
  return true;
}

void ScriptEngine::CancelWait() {
  if (!waitCondition) return;
  // The fields are emptied before the call, so a condition that leads back here is not cancelled
  // twice.
  WaitCondition condition = waitCondition;
  void* data = waitData;
  waitCondition = nullptr;
  waitData = nullptr;
  condition(*this, data, true);
}

void ScriptEngine::ResetMachine() {
  CancelWait();
  pc = 0;
  for (uint32_t i = 0; i < top; ++i) stack[i].Clear();
  top = 0;
  for (uint32_t i = 0; i < frameTop; ++i) frameSlots[i].Clear();
  frameTop = 0;
  callCount = 0;
  runtimeErrorSeen = false;
}

bool ScriptEngine::CallFunction(std::string_view name, int argCount) {
  // Function names are kept in lower case.
  const std::string lower = ToLower(name);
  auto found = std::find_if(functions.begin(), functions.end(),
                            [&](const FunctionEntry& f) { return f.name == lower; });
  if (found == functions.end()) return false;
  int index = static_cast<int>(found - functions.begin());
  if (argCount < 0) argCount = 0;

  std::vector<ScriptValue> arguments;
  // The arguments must leave the stack before ResetMachine clears it. They come off top first and
  // go back in that order, so a, b, c pushed by the host end with a on top.
  for (int i = 0; i < argCount && top > 0; ++i) arguments.push_back(Pop());
  ResetMachine();
  for (ScriptValue& v : arguments) Push(v);

  pc = static_cast<int>(code.size()) - 2;
  return CallOutsideRun(index, argCount, 0);
}

void ScriptEngine::Print(const char* format, ...) {
  if (!output) return;
  va_list args;
  va_start(args, format);
  // 1022 bytes hold 1021 characters and a zero; the line ending brings the message to 1023, which
  // with its zero fills kPrintBuffer.
  std::string text = FormatCut(kPrintBuffer - 2, format, args);
  va_end(args);
  text += "\r\n";
  output->Print(text);
}

void ScriptEngine::RuntimeError(int line, const char* format, ...) {
  pc = static_cast<int>(code.size()) - 1;
  runtimeErrorSeen = true;
  va_list args;
  va_start(args, format);
  std::string message = FormatCut(kErrorBuffer, format, args);
  va_end(args);
  char full[kErrorBuffer];
  std::snprintf(full, sizeof full, "Runtime Error, line %d: %s", line, message.c_str());
  errorText = full;
  Print("%s", full);
}

void ScriptEngine::SetCompileError(std::string text) {
  if (text.size() > kPrintBuffer - 1) text.resize(kPrintBuffer - 1);
  errorText = std::move(text);
}

int ScriptEngine::AddTextConstant(std::string_view text) {
  constants.push_back(ScriptValue::Constant(text));
  return static_cast<int>(constants.size()) - 1;
}

int ScriptEngine::NewLabel() {
  // The 0 holds the place until SetLabel, so a forward jump can name the label before its target
  // exists.
  labels.push_back(0);
  return static_cast<int>(labels.size()) - 1;
}

int ScriptEngine::Emit(int opcode, int line, int operand) {
  code.push_back({opcode, line, operand});
  return static_cast<int>(code.size()) - 1;
}

int ScriptEngine::AllocateVariable(int* localCounter, std::string_view name) {
  if (localCounter) {
    if (static_cast<uint32_t>(*localCounter) >= kLocalBit) return -1;
    // A counter of 2 gives the id 0x80000002 and becomes 3. As an int such an id is negative, so a
    // negative result alone does not mean failure.
    return static_cast<int>(kLocalBit | static_cast<uint32_t>((*localCounter)++));
  }
  if (globals.size() >= kLocalBit) return -1;
  globals.emplace_back();
  threaded.clear();  // it points into the globals
  globalNames.emplace_back(name);
  return static_cast<int>(globals.size()) - 1;
}

int ScriptEngine::AddScriptFunction(std::string_view name, int paramCount, int entryLabel,
                                    bool defined) {
  // Native functions count towards the same limit. Appending can move the table, so a reference
  // from Function() must not be kept across this call.
  if (functions.size() >= kMaxFunctions) return -1;
  FunctionEntry entry;
  entry.name = ToLower(name);
  entry.isScript = true;
  entry.paramCount = paramCount;
  entry.paramCheck = ParamCheck::Exactly;
  entry.entryLabel = entryLabel;
  entry.defined = defined;
  functions.push_back(std::move(entry));
  return static_cast<int>(functions.size()) - 1;
}

bool ScriptEngine::GrowStack() {
  if (stack.size() >= kMaxStackSize) return false;
  // Doubles from 64 slots up to 1048576; once there, the size stays and the caller decides what to
  // do.
  size_t size = std::min<size_t>(kMaxStackSize, std::max<size_t>(64, stack.size() * 2));
  stack.resize(size);
  return true;
}
