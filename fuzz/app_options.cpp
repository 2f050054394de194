// The game's command line: the input's lines are the arguments. Parsing
// never faults, and what it accepts is within the ranges the game uses.
#include <cstdint>
#include <string>
#include <vector>

#include "app/game_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != '\n') {
      word += char(data[i]);
    } else {
      args.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) args.push_back(word);
  GameOptions options;
  std::string error;
  if (ParseGameOptions(args, options, error)) {
    if (options.frames < 0 || options.modeWidth < 0 || options.modeHeight < 0) __builtin_trap();
    if (!(options.fixedDt >= 0)) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
