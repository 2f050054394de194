// Chat lines: any bytes translate without fault, and what comes out holds no
// control character (the colour codes are ordinary characters).
#include <cstdint>
#include <string_view>

#include "net/chat_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (bool withColours : {true, false}) {
    std::string out = TranslateColours(input, withColours);
    // Each character in gives at most one out, each sequence at most five.
    if (out.size() > 5 * input.size()) __builtin_trap();
    for (char c : out) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 32 || u == 127) __builtin_trap();
    }
  }
  return 0;
}
