/*
 * Walks the text once with a single index, skipping separators and appending each finished word to
 * what tokens already holds.
 */
#include "app/tokenize.h"

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

int Tokenize(std::string_view text, std::vector<std::string>& tokens) {
  int count = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (IsSeparator(text[i])) {
      ++i;
      continue;
    }
    ++count;
    size_t start = i;
    bool quoted = false;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (c == '\r' || c == '\n') {
        break;
      } else if (!quoted && IsSeparator(c)) {
        break;
      }
    }
    if (i == text.size()) break;  // ran to the end: counted, not listed
    tokens.emplace_back(text.substr(start, i - start));
  }
  return count;
}
