// The script language's one value type: a text and a number held side by side,
// each made from the other only when something needs it. Numeric work never
// allocates; a text exists once a value is printed, concatenated or compared
// as text.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

// A shared text: values that copy one another point at the same buffer. It is
// changed in place only while a single value refers to it. Scripts run on one
// thread, so the count is a plain integer.
struct ScriptText {
  uint32_t refs;
  uint32_t size;
  uint32_t capacity;

  char* Chars() { return reinterpret_cast<char*>(this + 1); }
  std::string_view View() { return {Chars(), size}; }

  // A buffer of at least `capacity` characters (plus the terminating zero that
  // number parsing relies on) holding `text`, referred to once.
  static ScriptText* Make(std::string_view text, uint32_t capacity);
  static void Release(ScriptText* text) {
    if (--text->refs == 0) Free(text);
  }
  static void Free(ScriptText* text);
  // Makes room for `capacity` characters in a buffer referred to once; may move it.
  static ScriptText* Reserve(ScriptText* text, uint32_t capacity);
};

class ScriptValue {
 public:
  // The blank value: the empty text and the number 0, classified as numeric.
  ScriptValue() : flags(kBlankFlags) {}
  static ScriptValue FromNumber(double x) {
    ScriptValue v;
    v.number = x;
    v.flags = kNumberOnly;
    return v;
  }
  // A text whose number and classification are worked out when needed.
  static ScriptValue FromText(std::string_view text);
  // A text with its number, text and classification all worked out now (the
  // engine's constants).
  static ScriptValue Constant(std::string_view text);

  ScriptValue(const ScriptValue& other)
      : text(other.text), number(other.number), flags(other.flags) {
    if (text) ++text->refs;
  }
  ScriptValue(ScriptValue&& other) noexcept
      : text(other.text), number(other.number), flags(other.flags) {
    other.text = nullptr;
  }
  ScriptValue& operator=(const ScriptValue& other) {
    if (other.text) ++other.text->refs;
    if (text) ScriptText::Release(text);
    text = other.text;
    number = other.number;
    flags = other.flags;
    return *this;
  }
  ScriptValue& operator=(ScriptValue&& other) noexcept {
    if (this != &other) {
      if (text) ScriptText::Release(text);
      text = other.text;
      number = other.number;
      flags = other.flags;
      other.text = nullptr;
    }
    return *this;
  }
  ~ScriptValue() {
    if (text) ScriptText::Release(text);
  }

  // The text; a number is written with "%g" the first time.
  std::string_view ToText();
  // The number; a text is read as a decimal number when it classifies as
  // numeric, and counts as 1 otherwise.
  [[gnu::always_inline]] double ToNumber() { return (flags & kHasNumber) ? number : NumberFromText(); }
  // Toward zero to 64 bits, then the low 32 bits as a signed integer.
  [[gnu::always_inline]] int32_t ToInteger() { return Truncate(ToNumber()); }
  [[gnu::always_inline]] static int32_t Truncate(double x) {
    // Out of range and NaN give the processor's "integer indefinite", whose
    // low 32 bits are 0.
    if (!(std::fabs(x) < 9223372036854775808.0)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x))));
  }
  // Whether the value counts as numeric: a number, or a text made only of
  // digits with at most one '.'.
  bool IsNumeric() {
    if (!(flags & kTypeKnown)) Classify();
    return flags & kIsNumber;
  }
  // Numbers when both sides are numeric, texts byte for byte otherwise. The
  // common cases, two numbers or two texts already classified, stay inline.
  static bool Equals(ScriptValue& a, ScriptValue& b) {
    uint32_t both = a.flags & b.flags;
    if (both & kTypeKnown) {
      if ((both & kNumberOnly) == kNumberOnly) return a.number == b.number;
      if (!((a.flags | b.flags) & kIsNumber) && (both & kHasText)) return SameText(a, b);
    }
    return EqualsSlow(a, b);
  }

  // Writes x as "%g" does (six significant digits) into `out`, which holds
  // kNumberTextSize characters; returns the length. No terminating zero.
  static constexpr size_t kNumberTextSize = 32;
  static size_t FormatNumber(double x, char* out);

  bool HasText() const { return flags & kHasText; }
  bool HasNumber() const { return flags & kHasNumber; }
  bool TypeKnown() const { return flags & kTypeKnown; }

  [[gnu::always_inline]] void SetNumber(double x) {
    if (text) [[unlikely]] {
      ScriptText::Release(text);
      text = nullptr;
    }
    number = x;
    flags = kNumberOnly;
  }

 private:
  friend class ScriptEngine;

  enum : uint32_t { kIsNumber = 1, kHasText = 2, kHasNumber = 4, kTypeKnown = 8 };
  static constexpr uint32_t kNumberOnly = kIsNumber | kHasNumber | kTypeKnown;
  static constexpr uint32_t kBlankFlags = kIsNumber | kHasText | kHasNumber | kTypeKnown;

  void Classify();
  double NumberFromText();
  static bool EqualsSlow(ScriptValue& a, ScriptValue& b);
  static bool SameText(const ScriptValue& a, const ScriptValue& b) {
    if (a.text == b.text) return true;
    uint32_t size = a.text ? a.text->size : 0;
    if (size != (b.text ? b.text->size : 0)) return false;
    return std::memcmp(a.text->Chars(), b.text->Chars(), size) == 0;
  }
  // Drops the text of a value that is about to be overwritten or discarded.
  [[gnu::always_inline]] void Clear() {
    if (text) [[unlikely]] {
      ScriptText::Release(text);
      text = nullptr;
    }
  }

  // Null while the text is empty (or not made yet).
  ScriptText* text = nullptr;
  double number = 0;
  uint32_t flags;
};
