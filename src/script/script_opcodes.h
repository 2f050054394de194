// The instruction set in one list, in opcode order. SCRIPT_OPCODES(X) calls
// X(Name, NAME, operand kind, form) once per opcode; the enum, the names `shil
// disasm` prints, the run loop's handlers and the disassembler's reading of
// operands are all made from it, so they cannot disagree. The form is Arith
// for the opcodes that pop two values and leave a number in their place (the
// run loop fuses those with the instructions around them), Other for the rest.
#pragma once

// What an instruction's operand means.
enum class OperandKind : int {
  None,
  Constant,  // index into the constants
  Variable,  // global index, or frame slot with the local bit set
  Label,     // index into the labels
  Call,      // (argument count << 16) | function index
};

#define SCRIPT_OPCODES(X)               \
  X(Noop, NOOP, None, Other)            \
  X(Push, PUSH, Constant, Other)        \
  X(Pop, POP, None, Other)              \
  X(Dup, DUP, None, Other)              \
  X(Not, NOT, None, Other)              \
  X(Pos, POS, None, Other)              \
  X(Neg, NEG, None, Other)              \
  X(Comp, COMP, None, Other)            \
  X(Inc, INC, None, Other)              \
  X(Dec, DEC, None, Other)              \
  X(Add, ADD, None, Arith)              \
  X(Sub, SUB, None, Arith)              \
  X(Mul, MUL, None, Arith)              \
  X(Div, DIV, None, Arith)              \
  X(Mod, MOD, None, Arith)              \
  X(Shl, SHL, None, Arith)              \
  X(Shr, SHR, None, Arith)              \
  X(Cat, CAT, None, Other)              \
  X(And, AND, None, Arith)              \
  X(Or, OR, None, Arith)                \
  X(Xor, XOR, None, Arith)              \
  X(Land, LAND, None, Arith)            \
  X(Lor, LOR, None, Arith)              \
  X(Lt, LT, None, Arith)                \
  X(Gt, GT, None, Arith)                \
  X(Le, LE, None, Arith)                \
  X(Ge, GE, None, Arith)                \
  X(Equal, EQUAL, None, Arith)          \
  X(Ne, NE, None, Arith)                \
  X(Call, CALL, Call, Other)            \
  X(Return, RETURN, None, Other)        \
  X(SetVar, SETVAR, Variable, Other)    \
  X(GetVar, GETVAR, Variable, Other)    \
  X(Jmp, JMP, Label, Other)             \
  X(Jt, JT, Label, Other)               \
  X(Jf, JF, Label, Other)               \
  X(Done, DONE, None, Other)

enum Opcode : int {
#define SCRIPT_OPCODE_ENUM(Name, NAME, kind, form) kOp##Name,
  SCRIPT_OPCODES(SCRIPT_OPCODE_ENUM)
#undef SCRIPT_OPCODE_ENUM
  kOpcodeCount
};

struct OpcodeInfo {
  const char* name;  // as `shil disasm` prints it
  OperandKind operand;
};

inline constexpr OpcodeInfo kOpcodes[kOpcodeCount] = {
#define SCRIPT_OPCODE_INFO(Name, NAME, kind, form) {#NAME, OperandKind::kind},
    SCRIPT_OPCODES(SCRIPT_OPCODE_INFO)
#undef SCRIPT_OPCODE_INFO
};
