// The console's built-in commands as one table, tested in order: the first
// row whose pattern matches a line runs, and a line that matches none is a
// script command. A pattern ending in a line feed must be the whole line (the
// console appends the line feed, so "quit " is no quit); any other pattern
// names the line's first word, and its further words say how many words the
// line needs at least ("connect HOST NAME").
#pragma once

#include <string>
#include <string_view>
#include <vector>

class ConsoleWindow;
class GameApp;

// A console line as the commands see it.
struct ConsoleLine {
  std::string_view text;           // with its line feed
  std::vector<std::string> words;  // as Tokenize splits the text
  ConsoleWindow* console;          // the sender, where answers go; may be null

  void Say(std::string_view answer) const;
};

struct ConsoleCommand {
  const char* pattern;
  void (GameApp::*run)(const ConsoleLine& line);
};
