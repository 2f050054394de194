// gametool's subcommands. Each commands file registers its own with a static
// Command object, so adding a subcommand never touches main.cpp.
#pragma once

#include <charconv>
#include <string>
#include <vector>

struct Command {
  using Run = int (*)(const std::vector<std::string>& args);
  // name: the first word or two ("ini", "mesh import"); usage: the rest of its help line.
  Command(const char* name, const char* usage, Run run);

  const char* name;
  const char* usage;
  Run run;
};

// An argument that is a decimal integer and nothing else.
inline bool ParseInt(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}
