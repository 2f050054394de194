/*
 * Makes the missing half of a script value, text or number, when it is asked for and keeps it
 * beside the other, with flag bits telling which halves are there. A text is classified once, and
 * that decides whether its number is parsed or is simply 1. The empty text has no buffer, so a
 * null pointer has to be expected wherever a text is read.
 */
#include "script/script_value.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

ScriptText* ScriptText::Make(std::string_view text, uint32_t capacity) {
  if (capacity < text.size()) capacity = static_cast<uint32_t>(text.size());
  void* memory = std::malloc(sizeof(ScriptText) + capacity + 1);
  if (!memory) throw std::bad_alloc();
  auto* buffer = static_cast<ScriptText*>(memory);
  buffer->refs = 1;
  buffer->size = static_cast<uint32_t>(text.size());
  buffer->capacity = capacity;
  if (!text.empty()) std::memcpy(buffer->Chars(), text.data(), text.size());
  buffer->Chars()[text.size()] = '\0';
  return buffer;
}

void ScriptText::Free(ScriptText* text) { std::free(text); }

// The block may move, so the caller must go on with the returned pointer. The count, size and
// characters move along with it.
ScriptText* ScriptText::Reserve(ScriptText* text, uint32_t capacity) {
  if (capacity <= text->capacity) return text;
  void* memory = std::realloc(text, sizeof(ScriptText) + capacity + 1);
  if (!memory) throw std::bad_alloc();
  auto* buffer = static_cast<ScriptText*>(memory);
  buffer->capacity = capacity;
  return buffer;
}

ScriptValue ScriptValue::FromText(std::string_view text) {
  ScriptValue v;
  v.flags = kHasText;
  if (!text.empty()) v.text = ScriptText::Make(text, 0);
  return v;
}

ScriptValue ScriptValue::Constant(std::string_view text) {
  ScriptValue v = FromText(text);
  // Asking for the number classifies the text as well, so this one call fills in everything.
  v.ToNumber();
  return v;
}

std::string_view ScriptValue::ToText() {
  if (!(flags & kHasText)) {
    char digits[kNumberTextSize];
    text = ScriptText::Make(std::string_view(digits, FormatNumber(number, digits)), 0);
    flags |= kHasText;
  }
  return text ? text->View() : std::string_view();
}

// Signs, spaces and exponents are not numeric: "-5" and "1e3" fail, while "12.5", "." and the
// empty text pass.
void ScriptValue::Classify() {
  std::string_view t = ToText();
  bool numeric = true;
  int points = 0;
  for (char c : t) {
    if (c == '.') {
      if (++points > 1) numeric = false;
    } else if (c < '0' || c > '9') {
      numeric = false;
    }
    if (!numeric) break;
  }
  flags |= kTypeKnown;
  if (numeric)
    flags |= kIsNumber;
  else
    flags &= ~kIsNumber;
}

double ScriptValue::NumberFromText() {
  if (!(flags & kTypeKnown)) Classify();
  if (!(flags & kIsNumber))
    number = 1.0;
  else if (text)
    number = std::strtod(text->Chars(), nullptr);  // digits and '.' only, zero-terminated
  else
    number = 0;
  flags |= kHasNumber;
  return number;
}

// The number -1 equals the text "-1" only as text, since a sign makes the text not numeric; 1 and
// "1.0" are equal as numbers.
bool ScriptValue::EqualsSlow(ScriptValue& a, ScriptValue& b) {
  if (a.IsNumeric() && b.IsNumeric()) return a.ToNumber() == b.ToNumber();
  return a.ToText() == b.ToText();
}

size_t ScriptValue::FormatNumber(double x, char* out) {
  // Whole numbers of up to six digits, most of what scripts print, are their
  // digits; the rest goes through the library's correctly rounded conversion
  // to six significant digits, which is "%g"'s text without printf's cost.
  if (std::fabs(x) < 1e6 && x == static_cast<double>(static_cast<int32_t>(x))) {
    int32_t whole = static_cast<int32_t>(x);
    char* p = out;
    // Negative zero is written "-0", as "%g" does.
    if (whole < 0 || (whole == 0 && std::signbit(x))) *p++ = '-';
    uint32_t magnitude = static_cast<uint32_t>(whole < 0 ? -whole : whole);
    char reversed[8];
    int n = 0;
    do {
      reversed[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    while (n) *p++ = reversed[--n];
    return static_cast<size_t>(p - out);
  }
  // 1234567 becomes "1.23457e+06". Six significant digits fit the buffer easily, so the conversion
  // cannot run out of room.
  auto result = std::to_chars(out, out + kNumberTextSize, x, std::chars_format::general, 6);
  return static_cast<size_t>(result.ptr - out);
}
