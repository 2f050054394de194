// INI text: any bytes must read without fault, and a value set must read back.
#include <cstdint>
#include <string_view>

#include "files/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first two lines name the section and key, the rest is the file.
  size_t first = input.find('\n');
  if (first == std::string_view::npos) return 0;
  size_t second = input.find('\n', first + 1);
  if (second == std::string_view::npos) return 0;
  std::string_view section = input.substr(0, first);
  std::string_view key = input.substr(first + 1, second - first - 1);
  std::string_view text = input.substr(second + 1);

  IniFile::FindValue(text, section, key);
  std::optional<std::string> updated = IniFile::SetValue(text, section, key, "-123");
  if (updated && IniFile::FindValue(*updated, section, key) != "-123") __builtin_trap();
  return 0;
}
