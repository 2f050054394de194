// gametool ini: the game's own INI reads and writes, for checking what a level
// or settings file really says.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "files/ini_file.h"

namespace {

// Gives back the exit status, so a caller can return it directly. The reason is read only during
// the call, which lets callers pass the c_str() of a temporary.
int Fail(const char* reason) {
  std::fprintf(stderr, "gametool ini: %s (see gametool --help)\n", reason);
  return 1;
}

int RunIni(const std::vector<std::string>& args) {
  if (args.empty()) return Fail("missing get, number, int or set-int");
  const std::string& what = args[0];
  // The counts include the command word: get FILE SECTION KEY is 4, set-int FILE SECTION KEY VALUE
  // is 5. 0 marks an unknown word. Once the count matches, the indexing below is valid.
  const size_t wanted = what == "get" || what == "number"    ? 4
                        : what == "int" || what == "set-int" ? 5
                                                             : 0;
  if (wanted == 0) return Fail(("unknown ini command '" + what + "'").c_str());
  if (args.size() != wanted) return Fail(("wrong number of arguments for ini " + what).c_str());
  const std::string& file = args[1];
  const std::string& section = args[2];
  const std::string& key = args[3];
  if (what == "get") {
    std::printf("%s\n", IniFile::ReadString(file, section, key).c_str());
    return 0;
  }
  if (what == "number") {
    std::printf("%g\n", IniFile::ReadNumber(file, section, key));
    return 0;
  }
  // Only int and set-int get here. The fifth argument is the default for one and the value to
  // write for the other; "12x" or "+5" is refused before the file is touched.
  int value = 0;
  if (!ParseInt(args[4], value)) return Fail(("not an integer: " + args[4]).c_str());
  if (what == "int") {
    std::printf("%d\n", IniFile::ReadInt(file, section, key, value));
    return 0;
  }
  if (!IniFile::WriteInt(file, section, key, value)) {
    std::fprintf(stderr, "gametool ini: cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}

// One help line each; all four run RunIni, which looks at the first word.
Command get{"ini", "get FILE SECTION KEY            the text (\"nostring\" when absent)", RunIni};
// main runs the first Command named "ini" it finds, so this entry and the two after it only add
// help lines; a different function given here would not be called.
Command number{"ini", "number FILE SECTION KEY         the value as a number", RunIni};
Command integer{"ini", "int FILE SECTION KEY DEFAULT    the value as an integer", RunIni};
Command setInt{"ini", "set-int FILE SECTION KEY VALUE  writes an integer, keeping the rest",
               RunIni};

}  // namespace
