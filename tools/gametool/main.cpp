// gametool: inspects and builds the game's files for artists and level makers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"

namespace {

std::vector<const Command*>& Commands() {
  static std::vector<const Command*> commands;
  return commands;
}

// A usage is the arguments, two or more blanks, then what the command does;
// the descriptions are lined up in one column.
void PrintHelp(std::FILE* out) {
  std::fprintf(out, "usage: gametool COMMAND ...\n\ncommands:\n");
  for (const Command* c : Commands()) {
    std::string usage = c->usage;
    size_t gap = usage.find("  ");
    std::string args = usage.substr(0, gap);
    std::string what;
    if (gap != std::string::npos) what = usage.substr(usage.find_first_not_of(' ', gap));
    std::string command = std::string(c->name) + " " + args;
    std::fprintf(out, "  gametool %-44s %s\n", command.c_str(), what.c_str());
  }
}

}  // namespace

Command::Command(const char* name, const char* usage, Run run) : name(name), usage(usage), run(run) {
  auto& list = Commands();
  list.push_back(this);
  std::sort(list.begin(), list.end(), [](const Command* a, const Command* b) {
    return std::strcmp(a->name, b->name) < 0 || (std::strcmp(a->name, b->name) == 0 &&
                                                 std::strcmp(a->usage, b->usage) < 0);
  });
}

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    PrintHelp(argc < 2 ? stderr : stdout);
    return argc < 2 ? 1 : 0;
  }
  // A two-word command ("mesh import") goes before its one-word namesake.
  if (argc > 2) {
    std::string both = std::string(argv[1]) + " " + argv[2];
    for (const Command* c : Commands())
      if (c->name == both) return c->run(std::vector<std::string>(argv + 3, argv + argc));
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const Command* c : Commands())
    if (!std::strcmp(c->name, argv[1])) return c->run(args);
  std::fprintf(stderr, "gametool: unknown command '%s' (see gametool --help)\n", argv[1]);
  return 1;
}
