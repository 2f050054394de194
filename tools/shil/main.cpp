// shil: runs and lists scripts of the game's script language outside the game.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "disassembler.h"
#include "files/paths.h"
#include "script/game_function_list.h"
#include "script/script_manager.h"

namespace {

constexpr const char* kHelp =
    "usage: shil run [--stats] FILE\n"
    "       shil disasm FILE\n"
    "       shil --help\n"
    "\n"
    "Runs or lists a script of the game's script language (.shil).\n"
    "\n"
    "  run FILE      compile FILE and run it until it stops. Print writes its text\n"
    "                as a line to standard output, Sleep waits in real time and\n"
    "                CheckForKill is always 0. The game's own functions (MovieMode,\n"
    "                SetCameraTarget, ...) are known but do nothing and give the\n"
    "                blank value. Compile and run-time errors are printed to\n"
    "                standard output too.\n"
    "  --stats       after the run, print the instructions executed, the time\n"
    "                taken and the instructions per second to standard error\n"
    "  disasm FILE   print the compiled program: constants, globals, the function\n"
    "                table, then one line per instruction with its index, opcode,\n"
    "                operand and source line\n"
    "\n"
    "exit status: 0 the script ran to its end, 1 compile error, 2 run-time error,\n"
    "             3 the file cannot be opened or the command line is wrong\n";

// Zero is left for success: callers of CompileFile take any other value as the exit status. The
// help text lists the same numbers, so both must change together.
constexpr int kCompileError = 1;
constexpr int kRuntimeError = 2;
constexpr int kCannotOpen = 3;
constexpr int kRunSlice = 1 << 20;

// Outside the game its functions only take their arguments, so that the
// game's scripts compile and run here as they do there.
bool GameFunctionStandIn(ScriptEngine& engine, int argCount, void*) {
  // One result replaces all the arguments, so a call with 3 arguments leaves the stack two values
  // lower. The blank value is pushed even when there were none.
  for (int i = 0; i < argCount; ++i) engine.Pop();
  engine.Push(ScriptValue());
  return true;
}

// The shared list is expanded with STAND_IN for each entry: an entry (Foo, 2) becomes {"Foo",
// GameFunctionStandIn, 2, ParamCheck::Exactly}. A function added to the list is therefore known
// here too.
std::vector<ScriptFunctionRegistration> GameFunctionStandIns() {
#define STAND_IN(name, paramCount) {#name, GameFunctionStandIn, paramCount, ParamCheck::Exactly},
  return {GAME_SCRIPT_FUNCTIONS(STAND_IN)};
#undef STAND_IN
}

// Every text the engine prints becomes one line of standard output.
class StdoutOwner : public ScriptOwner {
 public:
  // One trailing "\r\n" is dropped because the newline is added below: "hi" and "hi\r\n" print the
  // same line. The text is written by length, since a string_view need not end in a null
  // character.
  void AddLine(std::string_view text) override {
    if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") text.remove_suffix(2);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
  void SetShowInput(bool) override {}
};

// Compiles FILE with Print, Sleep, CheckForKill and the game's stand-ins: 0,
// or the exit status.
int CompileFile(const char* file, GameScript& script) {
  paths::File f = paths::Open(file, "rt");
  if (!f) {
    std::fprintf(stderr, "cannot open script: %s\n", file);
    return kCannotOpen;
  }
  // Ownership of the open file passes to input here, so f no longer closes it.
  ScriptFileInput input(f.release());
  // Registration comes before Compile, so that the script's calls to these functions find them.
  script.RegisterFunctions(GameFunctionStandIns());
  return script.Compile(input) ? 0 : kCompileError;
}

int Run(const char* file, bool stats) {
  // The script keeps a pointer to the owner, so the owner is declared first and destroyed last.
  StdoutOwner owner;
  GameScript script(&owner);
  if (int status = CompileFile(file, script)) return status;

  // The clock starts after compiling, so the statistics leave that time out but include the waits
  // of Sleep.
  auto start = std::chrono::steady_clock::now();
  // The script runs in slices until it reports Stopped. A waiting script is polled about every
  // millisecond, which keeps the loop from using a whole processor; after any other result the
  // next slice starts at once.
  for (;;) {
    RunResult result = script.Run(kRunSlice);
    if (result == RunResult::Stopped) break;
    if (result == RunResult::Waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // Standard output is buffered, so it is flushed before the statistics go to standard error;
  // otherwise they could appear ahead of the script's last lines.
  std::fflush(stdout);
  if (stats) {
    double seconds = elapsed.count();
    auto count = static_cast<unsigned long long>(script.InstructionCount());
    std::fprintf(stderr, "instructions: %llu\nseconds: %.6f\ninstructions per second: %.0f\n",
                 count, seconds, seconds > 0 ? static_cast<double>(count) / seconds : 0.0);
  }
  // Stopped also ends the loop after a run-time error, so the exit status comes from the script's
  // own flag.
  return script.HadRuntimeError() ? kRuntimeError : 0;
}

// Compiles exactly as Run does but executes nothing. After a compile error no listing is printed,
// and the status is returned.
int Disasm(const char* file) {
  StdoutOwner owner;
  GameScript script(&owner);
  if (int status = CompileFile(file, script)) return status;
  std::string listing = Disassemble(script);
  std::fwrite(listing.data(), 1, listing.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // The argument counts must match exactly, so a second file or an option after FILE falls through
  // to the usage text and status 3.
  if (argc == 3 && !std::strcmp(argv[1], "run")) return Run(argv[2], false);
  if (argc == 4 && !std::strcmp(argv[1], "run") && !std::strcmp(argv[2], "--stats"))
    return Run(argv[3], true);
  if (argc == 3 && !std::strcmp(argv[1], "disasm")) return Disasm(argv[2]);
  std::fputs(kHelp, stderr);
  return kCannotOpen;
}
