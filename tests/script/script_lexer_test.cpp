/*
 * Checks how source text is split into tokens, mostly from the outside: a whole script is compiled
 * and run, and its printed lines or its error show what was read. Constants are checked by
 * counting the script's table after a compile. TokenText and ScriptHash are called directly at the
 * end.
 */
#include <gtest/gtest.h>

#include "script/script_lexer.h"
#include "script_test_support.h"

namespace {

// A decimal literal keeps its spelling until arithmetic makes a new number, so 1.50 prints as
// written but 1.50 + 0 prints 1.5. Hex and octal literals print their value. A literal ends at the
// first character that does not fit: 08 is read as 0 and then 8, which is why a comma is expected.
TEST(ScriptLexer, LiteralForms) {
  ExpectLines({
      {"Print(1.50); Print(1.50 + 0);", {"1.50", "1.5"}},
      {"Print(0x10); Print(020); Print(0x1F); Print(017);", {"16", "16", "31", "15"}},
      {"Print(0); Print(0 . 0);", {"0", "00"}},
      {"Print(0.25 + 1);", {"1.25"}},
      {"Print(12.5.3);", {"Error, line 1: Expected ',', got 'constant'"}},
      {"Print(08);", {"Error, line 1: Expected ',', got 'constant'"}},
      {"Print(0xFFFFFFFF); Print(0x1FFFFFFFF);", {"4294967295", "4294967295"}},
      {"Print(\"it's\"); Print('say \"hi\"');", {"it's", "say \"hi\""}},
      {"Print(\"\");", {""}},
  });
}

// Raw strings pass the backslashes on to the script's own lexer. An octal escape takes at most
// three digits, so \1234 is \123, which is 83 or 'S', followed by a plain 4.
TEST(ScriptLexer, Escapes) {
  ExpectLines({
      {R"(Print("a\tb\nc");)", {"a\tb\nc"}},
      {R"(Print("\x41\101\?\\\"\'");)", {"AA?\\\"'"}},
      {R"(Print("\a\b\f\r\v");)", {"\a\b\f\r\v"}},
      {R"(Print("\x4g\1234");)", {std::string("\x04g") + "S4"}},
      {R"(Print("\377" . "|");)", {"\xff|"}},
      {R"(Print("\q");)", {"Error, line 1: 'q': Unrecognized escape sequence"}},
      {R"(Print("\400");)", {"Error, line 1: '256': Too big for one character"}},
      {R"(Print("\xg");)", {"Error, line 1: '\\xdd' escape sequence requires at least one digit following it"}},
  });
  // An escaped zero stays part of the text.
  auto lines = Lines(R"(Print("a\0b");)");
  ASSERT_EQ(lines.size(), 1u);
  // The length is given because a string built from the bare literal would stop at the zero and
  // hold just "a".
  EXPECT_EQ(lines[0], std::string("a\0b", 3));
}

TEST(ScriptLexer, CommentsAndLineNumbers) {
  ExpectLines({
      {"Print(1); # a comment\nPrint(2); // another\nPrint(3);", {"1", "2", "3"}},
      {"/* one\n two\n*/ $", {"Error, line 3: Illegal character: '$'"}},
      {"Print(1);\n/* never\nclosed", {"Error, line 3: Reached end of script while parsing /* comment"}},
      {"/*/ still a comment */ Print(1);", {"1"}},
      {"#\n#\n\n`", {"Error, line 4: Illegal character: '`'"}},
      {"Print(1 /* inline */ + 1);", {"2"}},
  });
}

// A compound operator must be written without a space: '<< =' is a shift followed by '=', which
// cannot begin an operand.
TEST(ScriptLexer, OperatorTokens) {
  ExpectLines({
      {"var s = \"a\"; s .= \"b\"; Print(s); Print(s . \"c\");", {"ab", "abc"}},
      {"var x = 1; x <<= 3; Print(x); x >>= 1; Print(x);", {"8", "4"}},
      {"var x = 1; x << = 3;", {"Error, line 1: Expected identifier, constant or '('"}},
      {"var x = 1; x . = 3;", {"Error, line 1: Expected identifier, constant or '('"}},
      {"var x = 6; x &= 3; Print(x); x |= 8; Print(x); x ^= 1; Print(x);", {"2", "10", "11"}},
  });
}

TEST(ScriptLexer, NamesIgnoreLetterCase) {
  ExpectLines({
      {"VAR Counter = 2; print(counter); PRINT(COUNTER); While (0) {} IF (1) Print(3);", {"2", "2", "3"}},
  });
}

TEST(ScriptLexer, LexicalErrors) {
  std::string name255(255, 'a');
  std::string name256(256, 'a');
  std::string digits4095(4095, '1');
  std::string digits4096(4096, '1');
  std::string text4096(4096, 'x');
  ExpectLines({
      {"var $x;", {"Error, line 1: Illegal character: '$'"}},
      {"var x;\n\x01", {"Error, line 2: Illegal character: '\x01'"}},
      {"Print(\"abc\ndef\");", {"Error, line 1: Newline in constant"}},
      {"Print(\"abc", {"Error, line 1: Hit end-of-script while reading constant"}},
      {"\n\nvar " + name256 + ";", {"Error, line 3: Identifier too long (max is 255 chars)"}},
      {"var x = " + digits4096 + ";", {"Error, line 1: Constant too long (max is 4095 chars)"}},
      {"var x = \"" + text4096 + "\";", {"Error, line 1: Constant too long (max is 4095 chars)"}},
  });
  // The longest allowed name and, below, the longest allowed constant compile; the cases above are
  // one character longer.
  EXPECT_TRUE(RunScript("var " + name255 + " = 1; Print(" + name255 + ");").compiled);
  EXPECT_TRUE(RunScript("var x = " + digits4095 + ";").compiled);
}

// An empty script already has 3 constants, and 0 reuses what is there. Other literals are not
// merged: 1, 1 and "1" make 6.
TEST(ScriptLexer, EveryLiteralButZeroAddsAConstant) {
  auto constantsAfter = [](const char* source) {
    TestOwner owner;
    GameScript script(&owner);
    ScriptTextInput input(source);
    EXPECT_TRUE(script.Compile(input)) << source;
    return script.Constants().size();
  };
  EXPECT_EQ(constantsAfter(""), 3u);
  EXPECT_EQ(constantsAfter("var x = 0; var y = 0;"), 3u);
  EXPECT_EQ(constantsAfter("var x = 1; var y = 1; var z = \"1\";"), 6u);
}

TEST(ScriptLexer, TokenText) {
  EXPECT_EQ(TokenText(256), "end-of-script");
  EXPECT_EQ(TokenText(272), ".=");
  EXPECT_EQ(TokenText(277), ">>=");
  EXPECT_EQ(TokenText(288), "prototype");
  EXPECT_EQ(TokenText(290), "identifier");
  EXPECT_EQ(TokenText(291), "constant");
  EXPECT_EQ(TokenText('('), "(");
  EXPECT_EQ(TokenText(292), "<<ERROR!!!>>");
}

TEST(ScriptLexer, HashUsesSignedBytesAndWraps) {
  // Values worked out independently with explicit signed 32-bit arithmetic.
  EXPECT_EQ(ScriptHash(""), 4919);
  EXPECT_EQ(ScriptHash("if"), -1094937552);
  EXPECT_EQ(ScriptHash("print"), 1613161833);
  EXPECT_EQ(ScriptHash("checkforkill"), -2032603942);
  EXPECT_EQ(ScriptHash("a_very_long_identifier_name_12345"), -1191256220);
  // These bytes are 195 and 169, and must be taken as -61 and -87 even where plain char is
  // unsigned.
  EXPECT_EQ(ScriptHash("\xC3\xA9"), -173230695);
}

}  // namespace
