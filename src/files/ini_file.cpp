#include "files/ini_file.h"

#include <charconv>
#include <climits>
#include <cstdlib>

#include "files/paths.h"

namespace IniFile {

namespace {

// A string read gives at most this many characters.
constexpr size_t kMaxValueLength = 127;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Unquote(std::string_view s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

// One line of the file: [begin, end) is its text without the line break,
// next is where the following line starts.
struct Line {
  size_t begin = 0, end = 0, next = 0;
};

enum class LineKind { kBlank, kComment, kSection, kKey, kOther };

struct ParsedLine {
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed, still quoted
  size_t valueBegin = 0;   // offset in the file where the value's text may start
};

class LineReader {
 public:
  explicit LineReader(std::string_view text) : text(text) {
    // Editors on Windows like to start files with a UTF-8 byte order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  }

  bool Next(Line& line) {
    if (pos >= text.size()) return false;
    size_t lf = text.find('\n', pos);
    line.begin = pos;
    line.next = lf == std::string_view::npos ? text.size() : lf + 1;
    line.end = lf == std::string_view::npos ? text.size() : lf;
    if (line.end > line.begin && text[line.end - 1] == '\r') --line.end;
    pos = line.next;
    return true;
  }

 private:
  std::string_view text;
  size_t pos = 0;
};

ParsedLine Parse(std::string_view text, const Line& line) {
  ParsedLine parsed;
  std::string_view raw = text.substr(line.begin, line.end - line.begin);
  std::string_view trimmed = Trim(raw);
  if (trimmed.empty()) {
    parsed.kind = LineKind::kBlank;
  } else if (trimmed.front() == ';') {
    parsed.kind = LineKind::kComment;
  } else if (trimmed.front() == '[') {
    parsed.kind = LineKind::kSection;
    std::string_view inner = trimmed.substr(1);
    parsed.name = Trim(inner.substr(0, inner.find(']')));
  } else if (size_t eq = raw.find('='); eq != std::string_view::npos) {
    parsed.name = Trim(raw.substr(0, eq));
    if (parsed.name.empty()) return parsed;
    parsed.kind = LineKind::kKey;
    parsed.value = Trim(raw.substr(eq + 1));
    size_t start = eq + 1;
    while (start < raw.size() && (raw[start] == ' ' || raw[start] == '\t')) ++start;
    parsed.valueBegin = line.begin + start;
  }
  return parsed;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool CanWriteNames(std::string_view section, std::string_view key, std::string_view value) {
  if (Trim(section).empty() || Trim(key).empty()) return false;
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  if (section.find(']') != std::string_view::npos) return false;
  if (key.find('=') != std::string_view::npos) return false;
  std::string_view k = Trim(key);
  return k.front() != ';' && k.front() != '[';
}

// The classic text-to-double conversion: the longest leading decimal number,
// 0 when the text does not begin with one.
double ParseNumber(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  std::string_view digits = s;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // from_chars would also take "inf" and "nan", which the game never meant.
  if (digits.empty() ||
      !((digits.front() >= '0' && digits.front() <= '9') || digits.front() == '.'))
    return 0;
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::invalid_argument) return 0;
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: strtod's answer (a huge value or 0).
    std::string copy(digits.substr(0, size_t(end - digits.data())));
    value = std::strtod(copy.c_str(), nullptr);
  }
  return s.front() == '-' ? -value : value;
}

// The profile-integer rules: optional sign, then leading decimal digits;
// anything else gives 0. Values beyond int saturate.
int ParseProfileInt(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  long long magnitude = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > 1LL + INT_MAX) magnitude = 1LL + INT_MAX;
  }
  long long v = negative ? -magnitude : magnitude;
  if (v > INT_MAX) v = INT_MAX;
  return int(v);
}

std::optional<std::string> ReadValue(std::string_view file, std::string_view section,
                                     std::string_view key) {
  std::string text;
  if (!paths::ReadFile(file, text)) return std::nullopt;
  return FindValue(text, section, key);
}

}  // namespace

std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  LineReader reader(text);
  Line line;
  bool inSection = false;
  while (reader.Next(line)) {
    ParsedLine parsed = Parse(text, line);
    if (parsed.kind == LineKind::kSection) {
      // Only the first section of that name counts.
      if (inSection) return std::nullopt;
      inSection = paths::EqualsIgnoreCase(parsed.name, section);
    } else if (inSection && parsed.kind == LineKind::kKey &&
               paths::EqualsIgnoreCase(parsed.name, key)) {
      return std::string(Unquote(parsed.value));
    }
  }
  return std::nullopt;
}

std::optional<std::string> SetValue(std::string_view text, std::string_view section,
                                    std::string_view key, std::string_view value) {
  if (!CanWriteNames(section, key, value)) return std::nullopt;
  section = Trim(section);
  key = Trim(key);
  const std::string_view newline = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::string keyLine = std::string(key) + "=" + std::string(value);

  LineReader reader(text);
  Line line;
  bool inSection = false;
  Line lastInSection;  // the header or the last key (or other) line of the section
  while (reader.Next(line)) {
    ParsedLine parsed = Parse(text, line);
    if (parsed.kind == LineKind::kSection) {
      if (inSection) break;
      inSection = paths::EqualsIgnoreCase(parsed.name, section);
      if (inSection) lastInSection = line;
    } else if (inSection) {
      if (parsed.kind == LineKind::kKey && paths::EqualsIgnoreCase(parsed.name, key)) {
        std::string out(text.substr(0, parsed.valueBegin));
        out += value;
        out += text.substr(line.end);
        return out;
      }
      if (parsed.kind == LineKind::kKey || parsed.kind == LineKind::kOther) lastInSection = line;
    }
  }

  std::string out;
  if (inSection) {
    // The new key goes right after the section's last line.
    out = text.substr(0, lastInSection.next);
    if (text[lastInSection.next - 1] != '\n') out += newline;  // that line had no break
    out += keyLine;
    out += newline;
    out += text.substr(lastInSection.next);
    return out;
  }
  out = text;
  if (!out.empty() && out.back() != '\n') out += newline;
  out += "[" + std::string(section) + "]";
  out += newline;
  out += keyLine;
  out += newline;
  return out;
}

std::string ReadString(std::string_view file, std::string_view section, std::string_view key) {
  std::optional<std::string> value = ReadValue(file, section, key);
  if (!value) return std::string(kNotFound);
  if (value->size() > kMaxValueLength) value->resize(kMaxValueLength);
  return std::move(*value);
}

double ReadNumber(std::string_view file, std::string_view section, std::string_view key) {
  std::string text = ReadString(file, section, key);
  if (paths::EqualsIgnoreCase(text, kNotFound)) return 0;
  return ParseNumber(text);
}

int ReadInt(std::string_view file, std::string_view section, std::string_view key,
            int defaultValue) {
  std::optional<std::string> value = ReadValue(file, section, key);
  // An empty value reads like an absent one, as with the profile functions.
  if (!value || value->empty()) return defaultValue;
  return ParseProfileInt(*value);
}

bool WriteInt(std::string_view file, std::string_view section, std::string_view key, int value) {
  std::string text;
  // A file that exists but cannot be read must not be replaced by one key.
  if (paths::FileExists(file) && !paths::ReadFile(file, text)) return false;
  std::optional<std::string> updated = SetValue(text, section, key, std::to_string(value));
  if (!updated) return false;
  return paths::WriteFileAtomic(file, *updated);
}

}  // namespace IniFile
