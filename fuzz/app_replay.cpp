// Replay files come from users and bug reports: any bytes must parse or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ReplayEvent> events;
  std::string error;
  ParseReplay(std::string_view(reinterpret_cast<const char*>(data), size), events, error);
  return 0;
}
