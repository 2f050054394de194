// ScriptLexer turns source characters into tokens. Every literal goes straight
// into the engine's constant table and every identifier into the compiler's
// symbol table, so tokens carry only indices.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ScriptEngine;
class ScriptCompiler;
class ScriptInput;

// Kinds below 256 are single characters.
enum TokenKind : int {
  kTokEnd = 256,
  kTokShl, kTokShr, kTokInc, kTokDec, kTokLogAnd, kTokLogOr, kTokLe, kTokGe, kTokEq, kTokNe,
  kTokAddAssign, kTokSubAssign, kTokMulAssign, kTokDivAssign, kTokModAssign, kTokCatAssign,
  kTokAndAssign, kTokOrAssign, kTokXorAssign, kTokShlAssign, kTokShrAssign,
  kTokIf, kTokElse, kTokFor, kTokWhile, kTokDo, kTokContinue, kTokBreak, kTokFunction,
  kTokReturn, kTokVar, kTokPrototype, kTokExit,
  kTokIdentifier, kTokConstant,
  kTokLast = kTokConstant
};

struct Token {
  int kind = 0;
  int value = 0;  // constant index or symbol index
  int line = 0;
};

// The name of a token kind as messages show it ("end-of-script", "<<=", "if", a
// character itself).
std::string TokenText(int kind);

// The hash of keywords and symbol names.
int32_t ScriptHash(std::string_view text);

class ScriptLexer {
 public:
  static constexpr size_t kMaxIdentifier = 255;
  static constexpr size_t kMaxConstant = 4095;

  ScriptLexer(ScriptEngine& engine, ScriptCompiler& compiler, ScriptInput* input);

  // After the end of the input, end-of-script again and again.
  Token NextToken();

 private:
  struct Keyword {
    std::string text;
    int32_t hash;
    int kind;
  };

  void Advance();
  [[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  Token Make(int kind, int value = 0) const { return {kind, value, line}; }
  Token Identifier();
  Token Decimal();
  Token Based(int base);
  Token String();
  int Escape();
  void Store(std::string& text, int c, size_t limit, const char* message);

  ScriptEngine& engine;
  ScriptCompiler& compiler;
  ScriptInput* input;
  std::vector<Keyword> keywords;
  int line = 1;
  int current = -1;
  int lookahead = -1;
  bool started = false;
  bool inputEnded = false;
};
