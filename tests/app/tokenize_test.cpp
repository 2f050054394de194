#include "app/tokenize.h"

#include <gtest/gtest.h>

namespace {

TEST(Tokenize, SplitsConsoleLines) {
  struct Case {
    const char* line;
    int count;
    std::vector<std::string> tokens;
  } cases[] = {
      {"connect host bob\n", 3, {"connect", "host", "bob"}},
      {"  sensitivity\t2.5  \n", 2, {"sensitivity", "2.5"}},
      {"   \t \n", 0, {}},
      {"", 0, {}},
      {"say \"hello world\" now\n", 3, {"say", "\"hello world\"", "now"}},
      {"a\"b c\"d e\n", 2, {"a\"b c\"d", "e"}},
      // A line end closes a quoted word.
      {"\"open quote\nnext\n", 2, {"\"open quote", "next"}},
      // The last word without a separator is counted but not listed.
      {"quit now", 2, {"quit"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> tokens;
    EXPECT_EQ(Tokenize(c.line, tokens), c.count) << c.line;
    EXPECT_EQ(tokens, c.tokens) << c.line;
  }
}

}  // namespace
