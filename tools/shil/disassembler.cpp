/*
 * Turns the program held by a script engine into one text listing: constants, globals, functions,
 * then the code. Disassemble only reads the engine's tables and gathers rows in one string. For an
 * instruction, the opcode selects an operand kind, which decides both the explanation after the
 * semicolon and whether the operand is shown in hex. Numbers taken from instructions are checked
 * against their tables first, so a bad one gives words such as "invalid label" instead of a read
 * out of range.
 */
#include "disassembler.h"

#include <cstdio>
#include <string_view>

#include "script/script_engine.h"

namespace {

// snprintf returns the length the full text would have had, so the count is capped at 511, the
// characters that fit before the terminator. A negative result appends nothing.
void Append(std::string& out, const char* format, auto... args) {
  char line[512];
  int n = std::snprintf(line, sizeof line, format, args...);
  out.append(line, n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
}

// A constant's text in double quotes, control characters escaped, cut when long.
std::string Quoted(ScriptValue value) {
  // The limit counts bytes of the constant, not characters written. Each byte can grow to four, as
  // in \x1b, so the result is at most 1 + 240 + 4 = 245 characters, which fits the buffer in
  // Append.
  constexpr size_t kShown = 60;
  std::string_view text = value.ToText();
  std::string out = "\"";
  for (size_t i = 0; i < text.size() && i < kShown; ++i) {
    // Without the unsigned type, a byte such as 0xE9 could be negative and print as \xffffffe9
    // instead of \xe9.
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 32 || c >= 127) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  // Dots follow only if something was left out: 60 bytes end in a plain quote, 61 in a quote and
  // dots.
  out += text.size() > kShown ? "\"..." : "\"";
  return out;
}

const char* CheckName(ParamCheck check) {
  switch (check) {
    case ParamCheck::AtLeast: return "at least";
    case ParamCheck::AtMost: return "at most";
    case ParamCheck::Exactly: return "exactly";
  }
  return "?";
}

// The operand is an index into the label table, and the number printed is the entry found there:
// with labels 0, 5, 9, label 2 gives "-> 9".
std::string LabelTarget(const ScriptEngine& engine, int label) {
  const auto& labels = engine.Labels();
  if (label < 0 || static_cast<size_t>(label) >= labels.size()) return "-> invalid label";
  return "-> " + std::to_string(labels[label]);
}

bool Known(int opcode) { return opcode >= 0 && opcode < kOpcodeCount; }

// An unknown opcode counts as having no operand, which keeps kOpcodes from being indexed out of
// range; its row shows "?" and a plain decimal operand.
OperandKind KindOf(int opcode) { return Known(opcode) ? kOpcodes[opcode].operand : OperandKind::None; }

std::string Comment(const ScriptEngine& engine, const Instruction& in) {
  const auto& constants = engine.Constants();
  const auto& functions = engine.Functions();
  switch (KindOf(in.opcode)) {
    case OperandKind::None:
      return "";
    case OperandKind::Constant:
      if (in.operand >= 0 && static_cast<size_t>(in.operand) < constants.size())
        return Quoted(constants[in.operand]);
      return "invalid constant";
    case OperandKind::Variable: {
      uint32_t id = static_cast<uint32_t>(in.operand);
      // The local bit has to be tested before the global lookup, because an id carrying it is not
      // an index into the global names. Masking the bit off leaves the local's number.
      if (id & ScriptEngine::kLocalBit) return "local " + std::to_string(id & ~ScriptEngine::kLocalBit);
      if (id < engine.GlobalNames().size()) return "global " + engine.GlobalNames()[id];
      return "invalid global";
    }
    case OperandKind::Label:
      return LabelTarget(engine, in.operand);
    case OperandKind::Call: {
      uint32_t operand = static_cast<uint32_t>(in.operand);
      // The low 16 bits hold the function's index and the high 16 the argument count: 0x00020005
      // calls function 5 with 2 arguments.
      uint32_t id = operand & 0xFFFF;
      std::string name = id < functions.size() ? functions[id].name : "invalid function";
      uint32_t count = operand >> 16;
      return name + "(" + std::to_string(count) + (count == 1 ? " argument)" : " arguments)");
    }
  }
  return "";
}

}  // namespace

std::string Disassemble(const ScriptEngine& engine) {
  std::string out;
  const auto& constants = engine.Constants();
  Append(out, "constants: %zu\n", constants.size());
  // The index in front of each row is the number that instructions use as their operand, so the
  // code section can be looked up here.
  for (size_t i = 0; i < constants.size(); ++i)
    Append(out, "%6zu  %s\n", i, Quoted(constants[i]).c_str());

  const auto& globals = engine.GlobalNames();
  Append(out, "globals: %zu\n", globals.size());
  for (size_t i = 0; i < globals.size(); ++i) Append(out, "%6zu  %s\n", i, globals[i].c_str());

  const auto& functions = engine.Functions();
  Append(out, "functions: %zu\n", functions.size());
  for (size_t i = 0; i < functions.size(); ++i) {
    const FunctionEntry& f = functions[i];
    Append(out, "%6zu  %-16s %s, %s %d parameter%s", i, f.name.c_str(),
           f.isScript ? "script" : "native", CheckName(f.paramCheck), f.paramCount,
           f.paramCount == 1 ? "" : "s");
    if (f.isScript) {
      Append(out, ", %d locals, entry label %d %s%s", f.localCount, f.entryLabel,
             LabelTarget(engine, f.entryLabel).c_str(), f.defined ? "" : ", not defined");
    }
    out += "\n";
  }

  const auto& code = engine.Code();
  Append(out, "code: %zu\n", code.size());
  for (size_t i = 0; i < code.size(); ++i) {
    const Instruction& in = code[i];
    const char* name = Known(in.opcode) ? kOpcodes[in.opcode].name : "?";
    std::string comment = Comment(engine, in);
    // Operands packing bits (local variables, argument counts) read better in hex.
    OperandKind kind = KindOf(in.opcode);
    // Two arguments to function 5 would read 131077 in decimal; 0x00020005 shows both halves.
    bool packed = kind == OperandKind::Call ||
                  (kind == OperandKind::Variable &&
                   (static_cast<uint32_t>(in.operand) & ScriptEngine::kLocalBit));
    char operand[16];
    if (packed)
      std::snprintf(operand, sizeof operand, "0x%08x", static_cast<uint32_t>(in.operand));
    else
      std::snprintf(operand, sizeof operand, "%d", in.operand);
    if (comment.empty())
      Append(out, "%6zu  %-7s %10s  line %d\n", i, name, operand, in.line);
    else
      Append(out, "%6zu  %-7s %10s  line %-5d  ; %s\n", i, name, operand, in.line, comment.c_str());
  }
  return out;
}
