#include "script/script_value.h"

#include <cmath>
#include <cstdio>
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
  v.ToNumber();
  return v;
}

std::string_view ScriptValue::ToText() {
  if (!(flags & kHasText)) {
    char digits[32];
    int n = std::snprintf(digits, sizeof digits, "%g", number);
    text = ScriptText::Make(std::string_view(digits, static_cast<size_t>(n)), 0);
    flags |= kHasText;
  }
  return text ? text->View() : std::string_view();
}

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

int32_t ScriptValue::Truncate(double x) {
  // Out of range and NaN give the processor's "integer indefinite", whose low
  // 32 bits are 0.
  if (!(std::fabs(x) < 9223372036854775808.0)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x))));
}

bool ScriptValue::Equals(ScriptValue& a, ScriptValue& b) {
  if (a.IsNumeric() && b.IsNumeric()) return a.ToNumber() == b.ToNumber();
  return a.ToText() == b.ToText();
}
