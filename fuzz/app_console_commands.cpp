// Console lines, one per input line, as the console hands them to a started
// game, with a frame of the running game after each: the built-in commands
// and the script console that takes every other line. The game connects only
// to the loopback here: a "connect" or "telconnect" line that names any other
// host is left out, so that no input reaches another machine.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/tokenize.h"
#include "fuzz_started_game.h"

namespace {

// The words are the commands' own (the console's line feed included), so
// the line left in is the line the command runs.
bool StaysOnThisMachine(const std::string& line) {
  std::vector<std::string> words;
  Tokenize(line, words);
  if (words.empty() || (words[0] != "connect" && words[0] != "telconnect")) return true;
  return words.size() < 2 || words[1] == "127.0.0.1";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GameApp app;
  if (!StartFuzzGame(app)) __builtin_trap();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start < input.size() && !app.QuitRequested()) {
    const size_t end = std::min(input.find('\n', start), input.size());
    const std::string line = std::string(input.substr(start, end - start)) + "\n";
    start = end + 1;
    if (!StaysOnThisMachine(line)) continue;
    app.OnUiEvent({"IDCONSOLE", app.Console(), 1, line});
    StepFrame(app);
  }
  return 0;
}
