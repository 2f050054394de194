/*
 * Translates vs.1.0 and vs.1.1 vertex shader assembly into a checked instruction list and an
 * equivalent GLSL 330 vertex shader. Assembler goes through the source line by line, parsing the
 * destination, then the sources, then checking the instruction as a whole; errors are gathered, so
 * one run can report several bad lines. The program is filled only when there are none, and
 * GlslWriter relies on those checks when it indexes registers. It scans the instructions once to
 * learn which helpers and registers are needed, then again to write the statements.
 */
#include "render/vs_assembler.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "files/paths.h"

namespace {

struct OpcodeInfo {
  // Lower case, because ParseLine compares it with the lowered first word of a line.
  const char* name;
  VsOpcode op;
  // The destination is not counted: mad has 3 sources and takes 4 operands.
  int sources;
  int rows;  // matrix macros: rows read from src1 (0 for the others)
};

// The rows must stay in the order of the VsOpcode values, since InfoOf uses the opcode as an
// index.
constexpr std::array<OpcodeInfo, 25> kOpcodes = {{
    {"mov", VsOpcode::Mov, 1, 0},   {"add", VsOpcode::Add, 2, 0},   {"sub", VsOpcode::Sub, 2, 0},
    {"mul", VsOpcode::Mul, 2, 0},   {"mad", VsOpcode::Mad, 3, 0},   {"dp3", VsOpcode::Dp3, 2, 0},
    {"dp4", VsOpcode::Dp4, 2, 0},   {"rcp", VsOpcode::Rcp, 1, 0},   {"rsq", VsOpcode::Rsq, 1, 0},
    {"min", VsOpcode::Min, 2, 0},   {"max", VsOpcode::Max, 2, 0},   {"slt", VsOpcode::Slt, 2, 0},
    {"sge", VsOpcode::Sge, 2, 0},   {"exp", VsOpcode::Exp, 1, 0},   {"expp", VsOpcode::Expp, 1, 0},
    {"log", VsOpcode::Log, 1, 0},   {"logp", VsOpcode::Logp, 1, 0}, {"lit", VsOpcode::Lit, 1, 0},
    {"dst", VsOpcode::Dst, 2, 0},   {"frc", VsOpcode::Frc, 1, 0},   {"m4x4", VsOpcode::M4x4, 2, 4},
    {"m4x3", VsOpcode::M4x3, 2, 3}, {"m3x4", VsOpcode::M3x4, 2, 4}, {"m3x3", VsOpcode::M3x3, 2, 3},
    {"m3x2", VsOpcode::M3x2, 2, 2},
}};

const OpcodeInfo& InfoOf(VsOpcode op) { return kOpcodes[static_cast<int>(op)]; }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// Removing '\r' lets text with Windows line endings parse. The result is a view into the same
// text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool IsAlpha(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_'; }

// A whole string of decimal digits; nullopt otherwise (or when absurdly large).
std::optional<int> ParseIndex(std::string_view s) {
  // Six digits at most keep the value below 1,000,000, so the sum cannot overflow an int.
  if (s.empty() || s.size() > 6) return std::nullopt;
  int value = 0;
  for (char ch : s) {
    if (!IsDigit(ch)) return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  return value;
}

// The results rise from x to w, which ParseDestination uses to check the order of a mask; -1 marks
// any other character.
int ComponentOf(char ch) {
  switch (ch) {
    case 'x':
    case 'X': return 0;
    case 'y':
    case 'Y': return 1;
    case 'z':
    case 'Z': return 2;
    case 'w':
    case 'W': return 3;
    default: return -1;
  }
}

const char kComponentNames[] = "xyzw";

// These names appear in error messages and are also the variable names in the GLSL, so they must
// match the declarations that GlslWriter::Write emits.
std::string RegisterName(VsRegisterFile file, int index) {
  switch (file) {
    case VsRegisterFile::Temp: return "r" + std::to_string(index);
    case VsRegisterFile::Input: return "v" + std::to_string(index);
    case VsRegisterFile::Constant: return "c" + std::to_string(index);
    case VsRegisterFile::Address: return "a0";
    case VsRegisterFile::Position: return "oPos";
    case VsRegisterFile::Color: return "oD" + std::to_string(index);
    case VsRegisterFile::TexCoord: return "oT" + std::to_string(index);
    case VsRegisterFile::Fog: return "oFog";
    case VsRegisterFile::PointSize: return "oPts";
  }
  return "?";
}

bool IsOutput(VsRegisterFile file) {
  return file == VsRegisterFile::Position || file == VsRegisterFile::Color ||
         file == VsRegisterFile::TexCoord || file == VsRegisterFile::Fog ||
         file == VsRegisterFile::PointSize;
}

// Number of registers in a file with a numeric index.
int FileSize(VsRegisterFile file) {
  switch (file) {
    case VsRegisterFile::Temp: return kVsTempCount;
    case VsRegisterFile::Input: return kVsInputCount;
    case VsRegisterFile::Constant: return kVsConstantCount;
    case VsRegisterFile::Color: return 2;
    case VsRegisterFile::TexCoord: return kVsTexCoordCount;
    // The registers without a choice of index count as one, so only index 0 passes the range
    // check.
    default: return 1;
  }
}

// Formats a float so that GLSL reads back exactly the same value.
std::string FloatLiteral(float f) {
  char buf[32];
  // Nine significant digits are enough to tell any two floats apart; 0.1f becomes 0.100000001.
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
  std::string s = buf;
  // Whole numbers print without a point, and GLSL would take them for integers: 1 becomes 1.0,
  // while 1e+10 is already a float.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// Good for one Run: the line count and errors build up in the object and the results are moved out
// of it.
class Assembler {
 public:
  explicit Assembler(std::string_view source) : source_(source) {}

  bool Run(VsProgram& out, std::string& errors);

 private:
  // Only records the message. The parse functions return false after it to give up the current
  // line, and their callers add no second message.
  void Error(const std::string& message) {
    errors_.push_back("line " + std::to_string(line_) + ": " + message);
  }
  bool ParseLine(std::string_view text);
  bool ParseDef(std::string_view operands);
  bool ParseInstruction(const OpcodeInfo& info, std::string_view operands);
  bool ParseRegister(std::string_view text, VsRegisterFile& file, int& index, bool& relative,
                     std::string_view& rest);
  bool ParseSource(std::string_view text, VsSource& src);
  bool ParseDestination(std::string_view text, VsDestination& dst);
  bool CheckInstruction(const OpcodeInfo& info, VsInstruction& ins);

  // A view, so the caller's text must outlive the assembler.
  std::string_view source_;
  int line_ = 0;
  // Where a missing oPos write is reported, as that fault belongs to no single line.
  int lastStatementLine_ = 0;
  // Set by any line that is not blank, even one that turns out to be wrong.
  bool sawStatement_ = false;
  bool writesPosition_ = false;
  // 10 for vs.1.0 and 11 for vs.1.1. The starting value also applies when the version line is
  // missing, so uses of a0 then cause no further errors.
  int version_ = 11;
  std::vector<VsInstruction> instructions_;
  std::vector<VsConstantDef> defs_;
  std::vector<std::string> errors_;
};

// Commas inside brackets do not split. The loop runs one step past the end to emit the last part,
// so empty text gives one empty part and "r0," gives two; callers have to refuse empty parts
// themselves.
std::vector<std::string_view> SplitOperands(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && s[i] == '[') ++depth;
    if (i < s.size() && s[i] == ']') --depth;
    if (i == s.size() || (s[i] == ',' && depth == 0)) {
      parts.push_back(Trim(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  return parts;
}

bool Assembler::Run(VsProgram& out, std::string& errors) {
  // Editors on Windows like to start text files with a UTF-8 byte order mark.
  size_t pos = source_.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  // After the last line pos becomes size() + 1, which ends the loop with or without a final
  // newline.
  while (pos <= source_.size()) {
    size_t end = source_.find('\n', pos);
    if (end == std::string_view::npos) end = source_.size();
    ++line_;
    std::string_view text = source_.substr(pos, end - pos);
    // find returns npos, the largest value, when a mark is absent, so the minimum is the earlier
    // mark present.
    size_t comment = std::min(text.find(';'), text.find("//"));
    if (comment != std::string_view::npos) text = text.substr(0, comment);
    text = Trim(text);
    // The result is ignored on purpose: an error is already recorded, and the following lines
    // should still be checked.
    if (!text.empty()) ParseLine(text);
    pos = end + 1;
  }
  if (!sawStatement_) {
    line_ = 1;
    Error("missing version line (vs.1.0 or vs.1.1)");
  } else if (!writesPosition_ && errors_.empty()) {
    // Asked only when nothing else failed, because a rejected line may have been the one that
    // writes oPos.
    line_ = lastStatementLine_;
    Error("oPos is never written");
  }

  // Cleared before the error return, so a failed run never leaves an earlier program in the
  // caller's object.
  out = VsProgram{};
  if (!errors_.empty()) {
    errors.clear();
    for (const std::string& e : errors_) {
      if (!errors.empty()) errors += '\n';
      errors += e;
    }
    return false;
  }
  errors.clear();
  out.version = version_;
  out.instructions = std::move(instructions_);
  // The GLSL constants then come out in register order. Indexes are unique, as ParseDef keeps one
  // entry per register.
  std::sort(defs_.begin(), defs_.end(),
            [](const VsConstantDef& a, const VsConstantDef& b) { return a.index < b.index; });
  out.defs = std::move(defs_);

  bool inputs[kVsInputCount] = {};
  for (const VsInstruction& ins : out.instructions) {
    int rows = InfoOf(ins.op).rows;
    for (int s = 0; s < ins.sourceCount; ++s) {
      if (ins.src[s].file != VsRegisterFile::Input) continue;
      // A matrix macro reads consecutive registers from its second source: with m4x4 and v4 there,
      // v4 to v7 are marked. CheckInstruction has made sure that the last of them exists.
      int count = (s == 1 && rows) ? rows : 1;
      for (int i = 0; i < count; ++i) inputs[ins.src[s].index + i] = true;
    }
  }
  for (int i = 0; i < kVsInputCount; ++i)
    if (inputs[i]) out.inputs.push_back(i);
  return true;
}

bool Assembler::ParseLine(std::string_view text) {
  size_t wordEnd = 0;
  while (wordEnd < text.size() && text[wordEnd] != ' ' && text[wordEnd] != '\t') ++wordEnd;
  std::string word = Lower(text.substr(0, wordEnd));
  std::string_view operands = Trim(text.substr(wordEnd));

  // Read before the flag is set, since the version line is accepted only as the first statement.
  bool firstStatement = !sawStatement_;
  sawStatement_ = true;
  lastStatementLine_ = line_;
  if (word.size() > 3 && word.compare(0, 3, "vs.") == 0) {
    if (!firstStatement) {
      Error("the version line must come first");
      return false;
    }
    if (word == "vs.1.0") {
      version_ = 10;
    } else if (word != "vs.1.1") {
      Error("unsupported version '" + std::string(text.substr(0, wordEnd)) +
            "' (vs.1.0 or vs.1.1)");
      return false;
    }
    if (!operands.empty()) {
      Error("unexpected text after the version");
      return false;
    }
    return true;
  }
  // Parsing goes on after this error, so the mistakes of the line itself are reported too.
  if (firstStatement) Error("missing version line (vs.1.0 or vs.1.1)");

  if (word == "def") return ParseDef(operands);
  for (const OpcodeInfo& info : kOpcodes)
    if (word == info.name) return ParseInstruction(info, operands);
  Error("unknown instruction '" + std::string(text.substr(0, wordEnd)) + "'");
  return false;
}

bool Assembler::ParseDef(std::string_view operands) {
  std::vector<std::string_view> parts = SplitOperands(operands);
  if (parts.size() != 5) {
    Error("def needs a constant register and four numbers");
    return false;
  }
  VsRegisterFile file;
  int index;
  bool relative;
  std::string_view rest;
  if (!ParseRegister(parts[0], file, index, relative, rest)) return false;
  // A suffix such as c5.x is refused, while c[5] is accepted because it names a fixed register.
  if (file != VsRegisterFile::Constant || relative || !rest.empty()) {
    Error("def needs a constant register, not '" + std::string(parts[0]) + "'");
    return false;
  }
  float values[4];
  for (int i = 0; i < 4; ++i) {
    std::string_view number = parts[i + 1];
    // from_chars accepts neither a leading plus nor an f suffix, so both are taken off first:
    // "+1.5f" is read as "1.5".
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    if (!number.empty() && (number.back() == 'f' || number.back() == 'F')) number.remove_suffix(1);
    // The end pointer must reach the end of the text, which refuses "1.0x". The finite test
    // refuses "inf" and "nan", which from_chars would read; it comes last because values[i] is
    // unset when the conversion fails.
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), values[i]);
    if (number.empty() || ec != std::errc() || ptr != number.data() + number.size() ||
        !std::isfinite(values[i])) {
      Error("bad number '" + std::string(parts[i + 1]) + "'");
      return false;
    }
  }
  // A later def of the same register replaces the earlier one.
  auto it = std::find_if(defs_.begin(), defs_.end(),
                         [&](const VsConstantDef& d) { return d.index == index; });
  VsConstantDef def{index, {values[0], values[1], values[2], values[3]}};
  if (it != defs_.end())
    *it = def;
  else
    defs_.push_back(def);
  return true;
}

// Parses a register name, including c[...] forms; `rest` receives what
// follows it (a swizzle or write mask).
bool Assembler::ParseRegister(std::string_view text, VsRegisterFile& file, int& index,
                              bool& relative, std::string_view& rest) {
  relative = false;
  size_t nameEnd = 0;
  while (nameEnd < text.size() && IsAlpha(text[nameEnd])) ++nameEnd;
  // Letters after the digits are taken in as well, so "r1x" fails as a whole. In "oT3.xy" the name
  // is "ot", the digits are "3" and the rest is ".xy".
  size_t digitsEnd = nameEnd;
  while (digitsEnd < text.size() && (IsDigit(text[digitsEnd]) || IsAlpha(text[digitsEnd])))
    ++digitsEnd;
  std::string name = Lower(text.substr(0, nameEnd));
  std::string_view digits = text.substr(nameEnd, digitsEnd - nameEnd);
  std::string shown(text.substr(0, digitsEnd));
  rest = text.substr(digitsEnd);

  if (name == "c" && digits.empty() && !rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      Error("missing ']' in '" + std::string(text) + "'");
      return false;
    }
    // For "c[a0.x + 4].xyz" this is "a0.x + 4", and the rest becomes ".xyz".
    std::string_view inside = rest.substr(1, close - 1);
    rest = rest.substr(close + 1);
    file = VsRegisterFile::Constant;
    std::optional<int> offset;
    bool sawAddress = false;
    size_t start = 0;
    // Terms are split at plus signs. The address and the number may each appear once in either
    // order, so c[4 + a0.x] also works; an empty term, as in c[], is an error.
    while (true) {
      size_t plus = inside.find('+', start);
      std::string_view term =
          Trim(inside.substr(start, plus == std::string_view::npos ? plus : plus - start));
      if (Lower(term) == "a0.x" && !sawAddress) {
        sawAddress = true;
      } else if (std::optional<int> n = ParseIndex(term); n && !offset) {
        offset = n;
      } else {
        Error("bad relative address 'c[" + std::string(inside) + "]' (c[a0.x + n])");
        return false;
      }
      if (plus == std::string_view::npos) break;
      start = plus + 1;
    }
    if (sawAddress && version_ < 11) {
      Error("the address register needs vs.1.1");
      return false;
    }
    relative = sawAddress;
    // Without a number the offset is 0. Without a0.x the form is a plain register: c[7] means c7.
    index = offset.value_or(0);
    // For a relative read this limits only the offset. The final index is known at run time, where
    // the generated vsConstant checks it.
    if (index >= kVsConstantCount) {
      Error("register index out of range 'c" + std::to_string(index) + "' (c0-c95)");
      return false;
    }
    return true;
  }

  std::optional<int> n = ParseIndex(digits);
  // Names are compared in lower case. The range is text for the error message and may be null for
  // registers without a number, since their index is 0 and passes the check.
  struct Named {
    const char* name;
    VsRegisterFile file;
    bool numbered;
    const char* range;
  };
  static const Named kNames[] = {
      {"r", VsRegisterFile::Temp, true, "r0-r11"},
      {"v", VsRegisterFile::Input, true, "v0-v15"},
      {"c", VsRegisterFile::Constant, true, "c0-c95"},
      {"od", VsRegisterFile::Color, true, "oD0-oD1"},
      {"ot", VsRegisterFile::TexCoord, true, "oT0-oT7"},
      {"a", VsRegisterFile::Address, true, "a0"},
      {"opos", VsRegisterFile::Position, false, nullptr},
      {"ofog", VsRegisterFile::Fog, false, nullptr},
      {"opts", VsRegisterFile::PointSize, false, nullptr},
  };
  for (const Named& named : kNames) {
    if (name != named.name) continue;
    // A number that is missing, unexpected or unreadable, as in "r", "oPos1" or "r1x", leads to
    // the general error after the loop.
    if (named.numbered != !digits.empty() || (named.numbered && !n)) break;
    file = named.file;
    index = n.value_or(0);
    if (index >= FileSize(file)) {
      Error("register index out of range '" + shown + "' (" + named.range + ")");
      return false;
    }
    if (file == VsRegisterFile::Address && version_ < 11) {
      Error("the address register needs vs.1.1");
      return false;
    }
    if (!rest.empty() && rest.front() == '[') {
      Error("relative addressing is only for constant registers (c[a0.x + n])");
      return false;
    }
    return true;
  }
  // Nothing was recognised when shown is empty, for example with text starting with a bracket, so
  // the whole text is printed instead.
  Error("bad register '" + (shown.empty() ? std::string(text) : shown) + "'");
  return false;
}

bool Assembler::ParseSource(std::string_view text, VsSource& src) {
  src = VsSource{};
  if (!text.empty() && text.front() == '-') {
    src.negate = true;
    // Trimmed again so that a space may follow the minus sign.
    text = Trim(text.substr(1));
  }
  std::string_view rest;
  if (!ParseRegister(text, src.file, src.index, src.relative, rest)) return false;
  // Without a suffix the swizzle keeps the default set by VsSource.
  if (rest.empty()) return true;
  std::string_view swizzle = rest.substr(1);
  if (rest.front() != '.' || swizzle.empty() || swizzle.size() > 4) {
    Error("bad swizzle '" + std::string(rest) + "'");
    return false;
  }
  // All four places are filled, so later code never needs the written length: .wz is stored as 3,
  // 2, 2, 2.
  for (size_t i = 0; i < 4; ++i) {
    // Short swizzles repeat their last component: .xy is .xyyy.
    int c = ComponentOf(swizzle[std::min(i, swizzle.size() - 1)]);
    if (c < 0) {
      Error("bad swizzle '" + std::string(rest) + "'");
      return false;
    }
    src.swizzle[i] = static_cast<std::uint8_t>(c);
  }
  return true;
}

bool Assembler::ParseDestination(std::string_view text, VsDestination& dst) {
  dst = VsDestination{};
  if (!text.empty() && text.front() == '-') {
    Error("a destination cannot be negated");
    return false;
  }
  bool relative;
  std::string_view rest;
  if (!ParseRegister(text, dst.file, dst.index, relative, rest)) return false;
  // The address register is let through here, because whether it may be written depends on the
  // opcode, which CheckInstruction knows.
  if (dst.file == VsRegisterFile::Input || dst.file == VsRegisterFile::Constant) {
    Error("cannot write " + std::string(dst.file == VsRegisterFile::Input ? "input" : "constant") +
          " register '" + std::string(Trim(text.substr(0, text.size() - rest.size()))) + "'");
    return false;
  }
  if (rest.empty()) return true;
  std::string_view mask = rest.substr(1);
  // Emptied only when a mask is written; otherwise the default mask of VsDestination stays.
  dst.writeMask = 0;
  int last = -1;
  bool ok = rest.front() == '.' && !mask.empty() && mask.size() <= 4;
  // For .xz the components are 0 and 2, giving the mask 1 | 4 = 5. In .zx the 0 is not above 2, so
  // it fails, and an unknown letter fails because -1 is never above last.
  for (size_t i = 0; ok && i < mask.size(); ++i) {
    int c = ComponentOf(mask[i]);
    // Components in order x, y, z, w, each at most once.
    ok = c > last;
    last = c;
    if (ok) dst.writeMask |= static_cast<std::uint8_t>(1 << c);
  }
  if (!ok) {
    Error("bad write mask '" + std::string(rest) + "'");
    return false;
  }
  return true;
}

bool Assembler::ParseInstruction(const OpcodeInfo& info, std::string_view operands) {
  std::vector<std::string_view> parts = SplitOperands(operands);
  if (parts.size() != static_cast<size_t>(info.sources + 1) ||
      std::any_of(parts.begin(), parts.end(), [](std::string_view p) { return p.empty(); })) {
    Error(std::string(info.name) + " needs " + std::to_string(info.sources + 1) + " operands");
    return false;
  }
  VsInstruction ins;
  ins.op = info.op;
  ins.line = line_;
  ins.sourceCount = info.sources;
  if (!ParseDestination(parts[0], ins.dst)) return false;
  for (int s = 0; s < info.sources; ++s)
    if (!ParseSource(parts[s + 1], ins.src[s])) return false;
  if (!CheckInstruction(info, ins)) return false;
  // Set after all checks, so a refused instruction does not count as writing oPos. A partial mask
  // is enough.
  if (ins.dst.file == VsRegisterFile::Position) writesPosition_ = true;
  instructions_.push_back(ins);
  return true;
}

// Checks the rules that need the opcode and all operands together. It may also narrow the write
// mask, so it has to run before the instruction is stored.
bool Assembler::CheckInstruction(const OpcodeInfo& info, VsInstruction& ins) {
  if (ins.dst.file == VsRegisterFile::Address) {
    if (info.op != VsOpcode::Mov) {
      Error("only mov can write a0");
      return false;
    }
    // A full mask is accepted as well, since it is what a plain a0 gives; both forms are stored as
    // x alone.
    if (ins.dst.writeMask != 0xF && ins.dst.writeMask != 1) {
      Error("a0 is written as a0.x");
      return false;
    }
    ins.dst.writeMask = 1;
  }
  if (info.rows) {
    // The macros write one component per matrix row.
    auto rowsMask = static_cast<std::uint8_t>((1 << info.rows) - 1);
    // A full mask is cut to the rows available: m4x3 has the mask (1 << 3) - 1 = 7, so it writes
    // xyz and leaves w unchanged. An explicit .w is refused, as 8 lies outside 7.
    if (ins.dst.writeMask == 0xF) {
      ins.dst.writeMask = rowsMask;
    } else if (ins.dst.writeMask & ~rowsMask) {
      Error(std::string(info.name) + " writes only " + std::to_string(info.rows) + " components");
      return false;
    }
  }

  int constant = -1;  // the one constant register read: index, +1000 when relative
  int input = -1;
  for (int s = 0; s < ins.sourceCount; ++s) {
    const VsSource& src = ins.src[s];
    std::string name = src.relative ? "c[a0.x + " + std::to_string(src.index) + "]"
                                    : RegisterName(src.file, src.index);
    if (IsOutput(src.file)) {
      Error("cannot read output register '" + name + "'");
      return false;
    }
    if (src.file == VsRegisterFile::Address) {
      Error("a0 can only be read as c[a0.x + n]");
      return false;
    }
    int rows = (s == 1 && info.rows) ? info.rows : 1;
    // m4x4 can start at c92 but not at c93, because 93 + 4 exceeds 96. Relative reads are left
    // out, as their index is not known yet.
    if (!src.relative && src.index + rows > FileSize(src.file)) {
      Error(std::string(info.name) + " reads past the last register from '" + name + "'");
      return false;
    }
    if (src.file == VsRegisterFile::Constant) {
      // Indexes stay below 96, so adding 1000 keeps c5 (5) apart from c[a0.x + 5] (1005). Reading
      // the same register twice is allowed, and a macro counts by its first register only.
      int key = src.index + (src.relative ? 1000 : 0);
      if (constant >= 0 && constant != key) {
        Error("more than one constant register read in one instruction");
        return false;
      }
      constant = key;
    }
    if (src.file == VsRegisterFile::Input) {
      if (input >= 0 && input != src.index) {
        Error("more than one input register read in one instruction");
        return false;
      }
      input = src.index;
    }
  }
  return true;
}

// --- GLSL -----------------------------------------------------------------

class GlslWriter {
 public:
  // Keeps a reference, so the program must outlive the writer. The marks tell Register which
  // constants have a fixed value from a def.
  explicit GlslWriter(const VsProgram& program) : program_(program) {
    for (const VsConstantDef& d : program.defs) defined_[d.index] = true;
  }
  std::string Write();

 private:
  std::string Register(VsRegisterFile file, int index, bool relative) const;
  std::string Source(const VsSource& src, int rowOffset = 0) const;
  std::string Expression(const VsInstruction& ins) const;

  const VsProgram& program_;
  bool defined_[kVsConstantCount] = {};
};

std::string GlslWriter::Register(VsRegisterFile file, int index, bool relative) const {
  if (file == VsRegisterFile::Constant) {
    if (relative) return "vsConstant(a0 + " + std::to_string(index) + ")";
    // A def takes precedence over the uniform of the same index: c5 becomes k5 when defined and
    // c[5] otherwise.
    if (defined_[index]) return "k" + std::to_string(index);
    return "c[" + std::to_string(index) + "]";
  }
  return RegisterName(file, index);
}

// rowOffset steps through the registers of a matrix: c4 with offset 2 reads c6. Swizzle and sign
// apply to each row alike.
std::string GlslWriter::Source(const VsSource& src, int rowOffset) const {
  std::string s = Register(src.file, src.index + rowOffset, src.relative);
  if (src.swizzle[0] != 0 || src.swizzle[1] != 1 || src.swizzle[2] != 2 || src.swizzle[3] != 3) {
    s += '.';
    for (std::uint8_t c : src.swizzle) s += kComponentNames[c];
  }
  // The parentheses let callers append a component to a negated source, as in (-r2).w.
  return src.negate ? "(-" + s + ")" : s;
}

// Each case yields a vec4, so that Write can apply any write mask to the result.
std::string GlslWriter::Expression(const VsInstruction& ins) const {
  std::string a = ins.sourceCount > 0 ? Source(ins.src[0]) : "";
  std::string b = ins.sourceCount > 1 ? Source(ins.src[1]) : "";
  std::string c = ins.sourceCount > 2 ? Source(ins.src[2]) : "";
  // Builds one dot product per matrix row, the first source against register src1 + i. Components
  // past the row count are 0.0 and never stored, as CheckInstruction has cut the mask to the rows.
  auto rows = [&](int count, bool three) {
    std::string s = "vec4(";
    for (int i = 0; i < 4; ++i) {
      if (i) s += ", ";
      if (i >= count) {
        s += "0.0";
        continue;
      }
      std::string row = Source(ins.src[1], i);
      s += three ? "dot(" + a + ".xyz, " + row + ".xyz)" : "dot(" + a + ", " + row + ")";
    }
    return s + ")";
  };
  switch (ins.op) {
    case VsOpcode::Mov: return a;
    case VsOpcode::Add: return a + " + " + b;
    case VsOpcode::Sub: return a + " - " + b;
    case VsOpcode::Mul: return a + " * " + b;
    case VsOpcode::Mad: return a + " * " + b + " + " + c;
    case VsOpcode::Dp3: return "vec4(dot(" + a + ".xyz, " + b + ".xyz))";
    case VsOpcode::Dp4: return "vec4(dot(" + a + ", " + b + "))";
    // Scalar operations read w after the swizzle. A source c1.x is stored as .xxxx, so its w is
    // the wanted x; without a swizzle the real w is read.
    case VsOpcode::Rcp: return "vec4(vsRcp(" + a + ".w))";
    case VsOpcode::Rsq: return "vec4(vsRsq(" + a + ".w))";
    case VsOpcode::Min: return "min(" + a + ", " + b + ")";
    case VsOpcode::Max: return "max(" + a + ", " + b + ")";
    // The comparison gives four booleans, which the constructor turns into 1.0 or 0.0.
    case VsOpcode::Slt: return "vec4(lessThan(" + a + ", " + b + "))";
    case VsOpcode::Sge: return "vec4(greaterThanEqual(" + a + ", " + b + "))";
    case VsOpcode::Exp: return "vec4(exp2(" + a + ".w))";
    case VsOpcode::Expp: return "vsExpp(" + a + ".w)";
    case VsOpcode::Log: return "vec4(vsLog(" + a + ".w))";
    case VsOpcode::Logp: return "vsLogp(" + a + ".w)";
    case VsOpcode::Lit: return "vsLit(" + a + ")";
    case VsOpcode::Dst: return "vec4(1.0, " + a + ".y * " + b + ".y, " + a + ".z, " + b + ".w)";
    case VsOpcode::Frc: return a + " - floor(" + a + ")";
    case VsOpcode::M4x4: return rows(4, false);
    case VsOpcode::M4x3: return rows(3, false);
    case VsOpcode::M3x4: return rows(4, true);
    case VsOpcode::M3x3: return rows(3, true);
    case VsOpcode::M3x2: return rows(2, true);
  }
  return a;
}

// Helpers shared by the instructions that need them; each follows the
// interpreter's rules exactly (see vs_interpreter.cpp).
constexpr const char* kGlslInfinity = "uintBitsToFloat(0x7f800000u)";

std::string GlslWriter::Write() {
  bool usesOp[kOpcodes.size()] = {};
  bool usesTemp[kVsTempCount] = {};
  bool usesRelative = false, usesAddress = false, writesPoints = false;
  // Sources count as well as destinations, so a temporary that is read but never written still
  // gets declared.
  for (const VsInstruction& ins : program_.instructions) {
    usesOp[static_cast<int>(ins.op)] = true;
    if (ins.dst.file == VsRegisterFile::Temp) usesTemp[ins.dst.index] = true;
    if (ins.dst.file == VsRegisterFile::Address) usesAddress = true;
    if (ins.dst.file == VsRegisterFile::PointSize) writesPoints = true;
    for (int s = 0; s < ins.sourceCount; ++s) {
      const VsSource& src = ins.src[s];
      // A relative read needs a0 declared even when no instruction writes it; it then stays 0.
      if (src.relative) usesRelative = usesAddress = true;
      int count = (s == 1 && InfoOf(ins.op).rows) ? InfoOf(ins.op).rows : 1;
      if (src.file == VsRegisterFile::Temp)
        for (int i = 0; i < count; ++i) usesTemp[src.index + i] = true;
    }
  }

  std::string g = "#version 330 core\n// Translated from vertex shader assembly.\n";
  // The attribute location equals the register number, so v3 is fed from location 3 even when v0
  // to v2 are unused.
  for (int i : program_.inputs)
    g += "layout(location = " + std::to_string(i) + ") in vec4 v" + std::to_string(i) + ";\n";
  g += "uniform vec4 c[96];\nuniform vec4 uPosFix;\n";
  g += "out vec4 vsD0;\nout vec4 vsD1;\n";
  for (int i = 0; i < kVsTexCoordCount; ++i) g += "out vec4 vsT" + std::to_string(i) + ";\n";
  g += "out float vsFog;\n";
  // Written ahead of vsConstant, because GLSL needs a name declared before its use.
  for (const VsConstantDef& d : program_.defs) {
    g += "const vec4 k" + std::to_string(d.index) + " = vec4(" + FloatLiteral(d.value.x) + ", " +
         FloatLiteral(d.value.y) + ", " + FloatLiteral(d.value.z) + ", " + FloatLiteral(d.value.w) +
         ");\n";
  }
  if (usesRelative) {
    // Relative reads outside c0 to c95 give zero. Defined registers are tested before the uniform
    // array, to match the choice made in Register.
    g += "vec4 vsConstant(int i) {\n  if (i < 0 || i >= 96) return vec4(0.0);\n";
    for (const VsConstantDef& d : program_.defs)
      g += "  if (i == " + std::to_string(d.index) + ") return k" + std::to_string(d.index) + ";\n";
    g += "  return c[i];\n}\n";
  }
  // Rounds down, so -0.5 becomes -1. The clamp keeps the conversion within int range, and with
  // offsets up to 95 its limits still land outside the register range.
  if (usesAddress)
    g += "int vsAddress(float x) { return int(clamp(floor(x), -1024.0, 1024.0)); }\n";
  // Zero is handled apart because GLSL leaves division by zero undefined; negative zero compares
  // equal and also gives positive infinity.
  if (usesOp[static_cast<int>(VsOpcode::Rcp)])
    g += std::string("float vsRcp(float x) { return x == 1.0 ? 1.0 : x == 0.0 ? ") + kGlslInfinity +
         " : 1.0 / x; }\n";
  if (usesOp[static_cast<int>(VsOpcode::Rsq)])
    g += std::string("float vsRsq(float x) { x = abs(x); return x == 1.0 ? 1.0 : x == 0.0 ? ") +
         kGlslInfinity + " : 1.0 / sqrt(x); }\n";
  // For 2.5 this gives 4, 0.5, about 5.657 and 1: the power of the whole part, the fraction, the
  // full power and a constant.
  if (usesOp[static_cast<int>(VsOpcode::Expp)])
    g +=
        "vec4 vsExpp(float x) { float f = floor(x); return vec4(exp2(f), x - f, exp2(x), 1.0); }\n";
  if (usesOp[static_cast<int>(VsOpcode::Log)])
    g += std::string("float vsLog(float x) { x = abs(x); return x == 0.0 ? -") + kGlslInfinity +
         " : log2(x); }\n";
  // For 12 the exponent is 130 - 127 = 3 and the mantissa 1.5, followed by about 3.585 and 1. Zero
  // returns early, since its bits hold no usable exponent.
  if (usesOp[static_cast<int>(VsOpcode::Logp)]) {
    // Exponent and mantissa straight from the bits, so powers of two are exact.
    g += std::string("vec4 vsLogp(float x) {\n  x = abs(x);\n  if (x == 0.0) return vec4(-") +
         kGlslInfinity + ", 1.0, -" + kGlslInfinity +
         ", 1.0);\n"
         "  int bits = floatBitsToInt(x);\n"
         "  return vec4(float(((bits >> 23) & 255) - 127), intBitsToFloat((bits & 0x7fffff) | "
         "0x3f800000), log2(x), 1.0);\n}\n";
  }
  if (usesOp[static_cast<int>(VsOpcode::Lit)]) {
    // The specular part needs both s.x and s.y above zero, and log2 is undefined for the rest.
    // With s.x = 0.5, s.y = 0.5 and s.w = 2 the result is (1, 0.5, 0.25, 1).
    g += "vec4 vsLit(vec4 s) {\n"
         "  vec4 d = vec4(1.0, 0.0, 0.0, 1.0);\n"
         "  float power = clamp(s.w, -127.9961, 127.9961);\n"
         "  if (s.x > 0.0) {\n"
         "    d.y = s.x;\n"
         "    if (s.y > 0.0) d.z = exp2(power * log2(s.y));\n"
         "  }\n"
         "  return d;\n}\n";
  }

  g += "void main() {\n";
  // Starting at zero gives a defined value to components that are read before any instruction
  // writes them.
  for (int i = 0; i < kVsTempCount; ++i)
    if (usesTemp[i]) g += "  vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
  if (usesAddress) g += "  int a0 = 0;\n";
  // Outputs are kept in local vec4 variables because instructions may write them in parts and in
  // any order. What is never written keeps these starting values when main copies them out.
  g +=
      "  vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n  vec4 oD0 = vec4(1.0);\n  vec4 oD1 = vec4(1.0);\n";
  for (int i = 0; i < kVsTexCoordCount; ++i)
    g += "  vec4 oT" + std::to_string(i) + " = vec4(0.0);\n";
  g += "  vec4 oFog = vec4(1.0);\n";
  if (writesPoints) g += "  vec4 oPts = vec4(0.0);\n";

  for (const VsInstruction& ins : program_.instructions) {
    std::string expr = Expression(ins);
    if (ins.dst.file == VsRegisterFile::Address) {
      // The inner parentheses are needed since .x would otherwise bind only to the last operand of
      // an expression.
      g += "  a0 = vsAddress((" + expr + ").x);\n";
      continue;
    }
    std::string dst = RegisterName(ins.dst.file, ins.dst.index);
    if (ins.dst.writeMask == 0xF) {
      g += "  " + dst + " = " + expr + ";\n";
    } else {
      std::string mask;
      for (int i = 0; i < 4; ++i)
        if (ins.dst.writeMask & (1 << i)) mask += kComponentNames[i];
      // "add r0.xz, r1, c2" becomes "r0.xz = (r1 + c[2]).xz;". The right side is evaluated in full
      // first, so an instruction may read the register it writes.
      g += "  " + dst + "." + mask + " = (" + expr + ")." + mask + ";\n";
    }
  }

  g += "  vsD0 = clamp(oD0, 0.0, 1.0);\n  vsD1 = clamp(oD1, 0.0, 1.0);\n";
  for (int i = 0; i < kVsTexCoordCount; ++i)
    g += "  vsT" + std::to_string(i) + " = oT" + std::to_string(i) + ";\n";
  g += "  vsFog = clamp(oFog.x, 0.0, 1.0);\n";
  // Depth from 0 to w is mapped to the -w to w that OpenGL expects: z = 0 gives -w and z = w gives
  // w. The x and z parts of uPosFix are multiplied by w, so they remain constant shifts after the
  // perspective divide, while its y part scales the height.
  g += "  gl_Position = vec4(oPos.x + uPosFix.x * oPos.w, oPos.y * uPosFix.y + uPosFix.z * oPos.w,"
       " oPos.z * 2.0 - oPos.w, oPos.w);\n";
  g += "}\n";
  return g;
}

}  // namespace

bool AssembleVertexShader(std::string_view source, VsProgram& out, std::string& errors) {
  Assembler assembler(source);
  if (!assembler.Run(out, errors)) return false;
  // Runs after a successful Run only, because the writer needs the inputs and sorted defs filled
  // in there.
  out.glsl = GlslWriter(out).Write();
  return true;
}

bool AssembleVertexShaderFromFile(std::string_view gamePath, VsProgram& out, std::string& errors) {
  std::string text;
  if (!paths::ReadFile(gamePath, text)) {
    // Leaves the same state as a failed assembly: an empty program and a message that replaces any
    // earlier text.
    out = VsProgram{};
    errors = "cannot read '" + std::string(gamePath) + "'";
    return false;
  }
  return AssembleVertexShader(text, out, errors);
}
