/*
 * Cuts the source into tokens, one per call of NextToken, with a single character of lookahead and
 * no way to step back. Each scanner starts with `current` on the first character it handles and
 * stops with `current` on the last one it used, so the next Advance always brings something new.
 * Constants go into the engine's table and identifiers into the compiler's symbols, and the token
 * carries the index. Errors leave through Fail, which ends the whole compilation, so no scanner
 * has a path for recovery.
 */
#include "script/script_lexer.h"

#include <cstdarg>
#include <cstdio>

#include "script/script_compiler.h"
#include "script/script_engine.h"

namespace {

// Indexed by kind minus kTokEnd, so the order must follow the token kinds; the assertion below
// checks only the count. The entries from "if" to "exit" are also the spellings that the lexer
// recognises as keywords.
const char* const kTokenNames[] = {
    "end-of-script", "<<", ">>", "++", "--", "&&", "||", "<=", ">=", "==", "!=",
    "+=", "-=", "*=", "/=", "%=", ".=", "&=", "|=", "^=", "<<=", ">>=",
    "if", "else", "for", "while", "do", "continue", "break", "function", "return", "var",
    "prototype", "exit", "identifier", "constant"};
static_assert(sizeof kTokenNames / sizeof kTokenNames[0] == kTokLast - kTokEnd + 1);

bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsOctal(int c) { return c >= '0' && c <= '7'; }
int HexValue(int c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string TokenText(int kind) {
  if (kind >= kTokEnd && kind <= kTokLast) return kTokenNames[kind - kTokEnd];
  if (kind >= 0 && kind < kTokEnd) return std::string(1, static_cast<char>(kind));
  return "<<ERROR!!!>>";
}

int32_t ScriptHash(std::string_view text) {
  // Signed 32-bit arithmetic with arithmetic shifts, done in unsigned to wrap.
  uint32_t h = 0;
  for (char c : text) {
    // The cast through signed char gives the same hash whether plain char is signed or not: byte
    // 0xE9 adds -23 everywhere.
    h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    h *= 1025;
    h ^= static_cast<uint32_t>(static_cast<int32_t>(h) >> 6);
  }
  h *= 9;
  h ^= static_cast<uint32_t>(static_cast<int32_t>(h) >> 11);
  h *= 32769;
  h ^= 0x1337;
  return static_cast<int32_t>(h);
}

ScriptLexer::ScriptLexer(ScriptEngine& engine, ScriptCompiler& compiler, ScriptInput* input)
    : engine(engine), compiler(compiler), input(input) {
  for (int kind = kTokIf; kind <= kTokExit; ++kind) {
    std::string text = kTokenNames[kind - kTokEnd];
    int32_t hash = ScriptHash(text);
    keywords.push_back({std::move(text), hash, kind});
  }
  // Without an input the lexer begins in its ended state, so that Advance never calls through the
  // null pointer.
  if (!input) started = inputEnded = true;
}

void ScriptLexer::Advance() {
  if (!started) {
    started = true;
    lookahead = input->ReadChar();
    if (lookahead < 0) inputEnded = true;
  }
  current = lookahead;
  // The end shows in `lookahead` one step before it reaches `current`, and ReadChar is not called
  // again after it. For the source "a", the first call gives 'a' with -1 ahead, the second gives
  // -1.
  if (inputEnded) {
    lookahead = -1;
    return;
  }
  lookahead = input->ReadChar();
  if (lookahead < 0) {
    lookahead = -1;
    inputEnded = true;
  }
}

void ScriptLexer::Fail(const char* format, ...) {
  char message[ScriptEngine::kPrintBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // The finished message goes through "%s" because it can quote a character of the script, and a
  // quoted '%' would otherwise be read as a format.
  compiler.Raise(line, "%s", message);
}

void ScriptLexer::Store(std::string& text, int c, size_t limit, const char* message) {
  // Checked before appending, so a text may reach the limit but not pass it. The message needs one
  // %d, for the limit.
  if (text.size() >= limit) Fail(message, static_cast<int>(limit));
  text.push_back(static_cast<char>(c));
}

Token ScriptLexer::NextToken() {
  for (;;) {
    Advance();
    int c = current;
    switch (c) {
      case -1:
        return Make(kTokEnd);
      case ' ':
      case '\t':
      case '\r':
        continue;
      case '\n':
        ++line;
        continue;
      case '#':
        while (lookahead != '\n' && lookahead != -1) Advance();
        continue;
      case '/':
        if (lookahead == '=') {
          Advance();
          return Make(kTokDivAssign);
        }
        if (lookahead == '/') {
          // The newline stays in `lookahead`, as after a # comment, so that the main loop counts
          // it.
          Advance();
          while (lookahead != '\n' && lookahead != -1) Advance();
          continue;
        }
        if (lookahead == '*') {
          Advance();
          for (;;) {
            Advance();
            if (current == '*' && lookahead == '/') break;
            if (current == '\n') ++line;
            if (current == -1) Fail("Reached end of script while parsing /* comment");
          }
          Advance();
          continue;
        }
        return Make('/');
      case '!':
      case '%':
      case '*':
      case '.':
      case '^':
      case '=': {
        static const struct {
          char c;
          int assign;
        } kAssigning[] = {{'!', kTokNe},        {'%', kTokModAssign}, {'*', kTokMulAssign},
                          {'.', kTokCatAssign}, {'^', kTokXorAssign}, {'=', kTokEq}};
        if (lookahead == '=') {
          Advance();
          for (const auto& op : kAssigning)
            if (op.c == c) return Make(op.assign);
        }
        return Make(c);
      }
      case '&':
        if (lookahead == '=') return Advance(), Make(kTokAndAssign);
        if (lookahead == '&') return Advance(), Make(kTokLogAnd);
        return Make(c);
      case '+':
        if (lookahead == '=') return Advance(), Make(kTokAddAssign);
        if (lookahead == '+') return Advance(), Make(kTokInc);
        return Make(c);
      case '-':
        if (lookahead == '=') return Advance(), Make(kTokSubAssign);
        if (lookahead == '-') return Advance(), Make(kTokDec);
        return Make(c);
      case '|':
        if (lookahead == '=') return Advance(), Make(kTokOrAssign);
        if (lookahead == '|') return Advance(), Make(kTokLogOr);
        return Make(c);
      case '<':
      case '>':
        // The longest operator wins. For "<<=" the second '<' is taken, then the '=' ahead makes
        // it kTokShlAssign; "<<" followed by anything else is kTokShl.
        if (lookahead == c) {
          Advance();
          if (lookahead == '=') return Advance(), Make(c == '<' ? kTokShlAssign : kTokShrAssign);
          return Make(c == '<' ? kTokShl : kTokShr);
        }
        if (lookahead == '=') return Advance(), Make(c == '<' ? kTokLe : kTokGe);
        return Make(c);
      case '(':
      case ')':
      case ',':
      case ':':
      case ';':
      case '?':
      case '{':
      case '}':
      case '~':
        return Make(c);
      case '"':
      case '\'':
        return String();
      case '0':
        // Based expects its first digit in `current`. From the '0' that takes two steps here, over
        // the 'x', and one step for an octal constant.
        if (lookahead == 'x') {
          Advance();
          Advance();
          return Based(16);
        }
        if (IsOctal(lookahead)) {
          Advance();
          return Based(8);
        }
        // "0.5" is a decimal like "1.5"; a plain 0 is the engine's constant "0".
        if (lookahead == '.') return Decimal();
        return Make(kTokConstant, 1);
      default:
        if (c >= '1' && c <= '9') return Decimal();
        if (IsLetter(c) || c == '_') return Identifier();
        Fail("Illegal character: '%c'", c);
    }
  }
}

Token ScriptLexer::Identifier() {
  std::string text(1, static_cast<char>(current));
  while (IsLetter(lookahead) || IsDigit(lookahead) || lookahead == '_') {
    Advance();
    Store(text, current, kMaxIdentifier, "Identifier too long (max is %d chars)");
  }
  // Folding comes before hashing, which makes keywords and names ignore case: "While" is looked up
  // as "while" and gives kTokWhile.
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  int32_t hash = ScriptHash(text);
  for (const Keyword& k : keywords)
    if (k.hash == hash && k.text == text) return Make(k.kind);
  return Make(kTokIdentifier, compiler.Intern(text, hash));
}

Token ScriptLexer::Decimal() {
  std::string text(1, static_cast<char>(current));
  bool point = false;
  while (IsDigit(lookahead) || lookahead == '.') {
    Advance();
    if (current == '.') {
      // "1.2.3" therefore gives the constant "1.2", and the next token starts at the 3.
      if (point) break;  // a second '.' ends the constant and is dropped
      point = true;
    }
    Store(text, current, kMaxConstant, "Constant too long (max is %d chars)");
  }
  // The constant keeps its spelling: 1.50 is stored as the text "1.50", not as a number.
  return Make(kTokConstant, engine.AddTextConstant(text));
}

Token ScriptLexer::Based(int base) {
  // The first character is taken whatever it is (after "0x" it may be no digit).
  std::string digits;
  if (current != -1) digits.push_back(static_cast<char>(current));
  while (base == 16 ? HexValue(lookahead) >= 0 : IsOctal(lookahead)) {
    Advance();
    Store(digits, current, kMaxConstant, "Constant too long (max is %d chars)");
  }
  // Read like strtoul: up to the first non-digit, saturating at 32 bits.
  uint64_t value = 0;
  for (char ch : digits) {
    int d = HexValue(static_cast<unsigned char>(ch));
    if (d < 0 || d >= base) break;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    // Clamping at each digit also keeps the 64-bit product from overflowing, however many digits
    // follow. 0x1F becomes 1 * 16 + 15 and is stored as "31"; 0x1FFFFFFFF is stored as
    // "4294967295".
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
  }
  return Make(kTokConstant, engine.AddTextConstant(std::to_string(value)));
}

Token ScriptLexer::String() {
  const int quote = current;
  std::string text;
  for (;;) {
    Advance();
    int c = current;
    // Only the quote that opened the text closes it, so "it's" needs no escape. An escaped quote
    // never gets to this test, since Escape consumes it.
    if (c == quote) break;
    if (c == '\n' || c == '\r') Fail("Newline in constant");
    if (c == -1) Fail("Hit end-of-script while reading constant");
    if (c == '\\') c = Escape();
    Store(text, c, kMaxConstant, "Constant too long (max is %d chars)");
  }
  return Make(kTokConstant, engine.AddTextConstant(text));
}

int ScriptLexer::Escape() {
  Advance();
  switch (current) {
    case '"': return 34;
    case '\'': return 39;
    case '?': return 63;
    case '\\': return 92;
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    case 'x': {
      int value = 0;
      int count = 0;
      // At most two digits are taken, and through `lookahead`, so that the character after them is
      // left for String: "\x414" is the character 65 followed by a '4'.
      while (count < 2 && HexValue(lookahead) >= 0) {
        Advance();
        value = value * 16 + HexValue(current);
        ++count;
      }
      if (count == 0) Fail("'\\xdd' escape sequence requires at least one digit following it");
      return value;
    }
    case -1:
      // Fail does not return, so these cases do not run into one another.
      Fail("Hit end-of-script while reading constant");
    case '\n':
    case '\r':
      Fail("Newline in constant");
    default:
      break;
  }
  if (IsOctal(current)) {
    // Up to three octal digits count: \101 gives 1, then 8, then 65. \377 is 255 and passes, while
    // \400 is 256 and is refused.
    int value = current - '0';
    for (int i = 0; i < 2 && IsOctal(lookahead); ++i) {
      Advance();
      value = value * 8 + (current - '0');
    }
    if (value >= 256) Fail("'%d': Too big for one character", value);
    return value;
  }
  Fail("'%c': Unrecognized escape sequence", current);
}
