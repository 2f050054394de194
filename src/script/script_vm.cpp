// The run loop: the code is first resolved into handler addresses, then each
// instruction costs a budget check and one computed jump. The machine's state
// lives in locals, written back only where a native function, an error or the
// end of the slice can see it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "script/script_engine.h"

__attribute__((always_inline)) inline bool ScriptEngine::EnterFunction(
    const FunctionEntry& function, int returnPc, int line) {
  if (calls.size() >= kMaxCallDepth) {
    RuntimeError(line, "Stack overflow: more than %zu nested calls", kMaxCallDepth);
    return false;
  }
  if (function.entryLabel < 0 || static_cast<size_t>(function.entryLabel) >= labels.size()) {
    RuntimeError(line, "Invalid label: %d", function.entryLabel);
    return false;
  }
  uint32_t count = static_cast<uint32_t>(std::max(function.localCount, 0));
  if (count > kMaxStackSize - frameTop) {
    RuntimeError(line, "Value stack overflow");
    return false;
  }
  if (frameSlots.size() - frameTop < count)
    frameSlots.resize(std::max<size_t>(frameSlots.size() * 2, frameTop + count + 64));
  ScriptValue* slots = frameSlots.data() + frameTop;
  for (uint32_t i = 0; i < count; ++i) {
    slots[i].number = 0;
    slots[i].flags = ScriptValue::kBlankFlags;
  }
  calls.push_back({returnPc, frameTop, count});
  frameTop += count;
  pc = labels[function.entryLabel];
  return true;
}

bool ScriptEngine::CallOutsideRun(int functionIndex, int argCount, int line) {
  FunctionEntry& function = functions[functionIndex];
  if (!function.isScript) {
    if (!function.native(*this, argCount, function.userData)) {
      RuntimeError(line, "C function '%s()' failed!", function.name.c_str());
      return false;
    }
    ++pc;
    return true;
  }
  if (!function.defined) {
    RuntimeError(line, "Call to prototyped but not defined function '%s()'", function.name.c_str());
    return false;
  }
  return EnterFunction(function, pc + 1, line);
}

RunResult ScriptEngine::Run(int budget) {
  if (budget <= 0) return RunResult::BudgetUsed;
  if (waitCondition) {
    if (!waitCondition(*this, waitData, false)) return RunResult::Waiting;
    waitCondition = nullptr;
    waitData = nullptr;
  }

  static const void* const kHandlers[kOpcodeCount] = {
      &&op_noop, &&op_push, &&op_pop, &&op_dup, &&op_not, &&op_pos, &&op_neg, &&op_comp,
      &&op_inc, &&op_dec, &&op_add, &&op_sub, &&op_mul, &&op_div, &&op_mod, &&op_shl,
      &&op_shr, &&op_cat, &&op_and, &&op_or, &&op_xor, &&op_land, &&op_lor, &&op_lt,
      &&op_gt, &&op_le, &&op_ge, &&op_equal, &&op_ne, &&op_call, &&op_return, &&op_setvar,
      &&op_getvar, &&op_jmp, &&op_jt, &&op_jf, &&op_done};

  // Common sequences get one handler for the whole sequence at their first
  // instruction; the later instructions keep their own handlers, so jumping
  // into a sequence or running out of budget inside it behaves as before, and
  // every instruction still counts against the budget.
#define FUSED(kind, third)                                                        \
  ((third) == kOpAdd   ? &&op_##kind##_add                                         \
   : (third) == kOpSub ? &&op_##kind##_sub                                         \
   : (third) == kOpMul ? &&op_##kind##_mul                                         \
   : (third) == kOpLt  ? &&op_##kind##_lt                                          \
   : (third) == kOpGt  ? &&op_##kind##_gt                                          \
   : (third) == kOpLe  ? &&op_##kind##_le                                          \
   : (third) == kOpGe  ? &&op_##kind##_ge                                          \
                       : nullptr)
#define FUSE()                                                                     \
  for (size_t i = 0; i + 1 < code.size(); ++i) {                                   \
    int op = code[i].opcode, next = code[i + 1].opcode;                            \
    int third = i + 2 < code.size() ? code[i + 2].opcode : -1;                     \
    if (op == kOpSetVar && next == kOpPop) {                                       \
      threaded[i].handler = &&op_setvar_pop;                                       \
    } else if (op == kOpGetVar && next == kOpPush && FUSED(gvpc, third)) {         \
      threaded[i].handler = FUSED(gvpc, third);                                    \
    } else if (op == kOpGetVar && next == kOpGetVar && FUSED(gvgv, third)) {       \
      threaded[i].handler = FUSED(gvgv, third);                                    \
    }                                                                              \
  }

  // The machine in locals; RELOAD() after anything that may have changed the
  // engine behind our back (a native function, stack growth).
  const Threaded* base;
  const Threaded* ip;
  uint32_t codeSize;
  const int* labelTable;
  uint32_t labelCount;
  const ScriptValue* constantTable;
  uint32_t constantCount;
  ScriptValue* globalTable;
  uint32_t globalCount;
  ScriptValue* st;
  uint32_t sp, capacity;
  ScriptValue* frame;
  uint32_t frameCount;
  int left = budget;
  ScriptValue* var = nullptr;
  RunResult result = RunResult::Stopped;

// The innermost call's local variables, none at top level.
#define RESTORE_FRAME()                                      \
  do {                                                       \
    if (calls.empty()) {                                     \
      frame = nullptr;                                       \
      frameCount = 0;                                        \
    } else {                                                 \
      frame = frameSlots.data() + calls.back().frameBase;    \
      frameCount = calls.back().localCount;                  \
    }                                                        \
  } while (0)
#define RELOAD()                                                                   \
  do {                                                                             \
    if (threaded.size() != code.size() + 1) {                                      \
      threaded.resize(code.size() + 1);                                            \
      for (size_t i = 0; i < code.size(); ++i) {                                   \
        const Instruction& source = code[i];                                       \
        threaded[i] = {static_cast<uint32_t>(source.opcode) < kOpcodeCount         \
                           ? kHandlers[source.opcode]                              \
                           : &&op_bad,                                             \
                       source.operand, source.line};                               \
      }                                                                            \
      threaded[code.size()] = {&&op_end, 0, 0};                                    \
      FUSE();                                                                      \
    }                                                                              \
    base = threaded.data();                                                        \
    codeSize = static_cast<uint32_t>(code.size());                                 \
    ip = base + (static_cast<uint32_t>(pc) <= codeSize ? static_cast<uint32_t>(pc) \
                                                       : codeSize);                \
    labelTable = labels.data();                                                    \
    labelCount = static_cast<uint32_t>(labels.size());                             \
    constantTable = constants.data();                                              \
    constantCount = static_cast<uint32_t>(constants.size());                       \
    globalTable = globals.data();                                                  \
    globalCount = static_cast<uint32_t>(globals.size());                           \
    st = stack.data();                                                             \
    sp = top;                                                                      \
    capacity = static_cast<uint32_t>(stack.size());                                \
    RESTORE_FRAME();                                                               \
  } while (0)
#define SAVE()                                  \
  do {                                          \
    pc = static_cast<int>(ip - base);           \
    top = sp;                                   \
  } while (0)
#define FAIL(...)                               \
  do {                                          \
    SAVE();                                     \
    RuntimeError(ip->line, __VA_ARGS__);        \
    result = RunResult::Stopped;                \
    goto leave;                                 \
  } while (0)
#define DISPATCH()                   \
  do {                               \
    if (left == 0) goto budget_used; \
    --left;                          \
    goto* ip->handler;               \
  } while (0)
#define NEXT() \
  do {         \
    ++ip;      \
    DISPATCH(); \
  } while (0)
// Jump targets past the code (or before it) land on the end marker.
#define GO_TO(index)                                                          \
  do {                                                                        \
    uint32_t target = static_cast<uint32_t>(index);                           \
    ip = base + (target <= codeSize ? target : codeSize);                     \
    /* jump targets are NOOPs: run it here rather than through a dispatch */  \
    if (ip->handler == &&op_noop && left > 0) {                               \
      --left;                                                                 \
      ++ip;                                                                   \
    }                                                                         \
    DISPATCH();                                                               \
  } while (0)
#define JUMP_TO_LABEL(label)                                                  \
  do {                                                                        \
    uint32_t labelIndex = static_cast<uint32_t>(label);                       \
    if (labelIndex >= labelCount) FAIL("Invalid label: %d", ip->operand);     \
    GO_TO(labelTable[labelIndex]);                                            \
  } while (0)
#define NEED(n) \
  if (sp < (n)) FAIL("Value stack underflow")
#define ROOM()                                      \
  if (sp == capacity) {                             \
    SAVE();                                         \
    if (!GrowStack()) FAIL("Value stack overflow"); \
    RELOAD();                                       \
  }
#define RESOLVE_VAR()                                                           \
  do {                                                                          \
    uint32_t id = static_cast<uint32_t>(ip->operand);                           \
    if (id & kLocalBit) {                                                       \
      uint32_t slot = id & ~kLocalBit;                                          \
      if (slot >= frameCount) FAIL("Invalid local variable: %u", slot);         \
      var = frame + slot;                                                       \
    } else {                                                                    \
      if (id >= globalCount) FAIL("Invalid variable ID: %u", id);               \
      var = globalTable + id;                                                   \
    }                                                                           \
  } while (0)
// The variable `id` names, or null when there is none: no error raised.
#define FIND_VAR(id, out)                                               \
  do {                                                                  \
    out = nullptr;                                                      \
    if ((id) & kLocalBit) {                                             \
      if (((id) & ~kLocalBit) < frameCount) out = frame + ((id) & ~kLocalBit); \
    } else if ((id) < globalCount) {                                    \
      out = globalTable + (id);                                         \
    }                                                                   \
  } while (0)
#define PUSH_COPY(source)                  \
  do {                                     \
    ScriptValue& d = st[sp++];             \
    d.text = (source).text;                \
    d.number = (source).number;            \
    d.flags = (source).flags;              \
    if (d.text) ++d.text->refs;            \
  } while (0)
#define DROP_TOP() st[--sp].Clear()
#define UNARY(expr)                        \
  do {                                     \
    NEED(1);                               \
    ScriptValue& t = st[sp - 1];           \
    double x = t.ToNumber();               \
    t.SetNumber(expr);                     \
    NEXT();                                \
  } while (0)
// x op y on the two top values taken as Type by their Convert().
#define BINARY_AS(Type, Convert, expr)     \
  do {                                     \
    NEED(2);                               \
    ScriptValue& a = st[sp - 2];           \
    Type y = st[sp - 1].Convert();         \
    Type x = a.Convert();                  \
    DROP_TOP();                            \
    a.SetNumber(expr);                     \
    NEXT();                                \
  } while (0)
#define BINARY(expr) BINARY_AS(double, ToNumber, expr)
#define INTEGER(expr) BINARY_AS(int32_t, ToInteger, expr)

  RELOAD();
  DISPATCH();

op_end:
  SAVE();
  RuntimeError(0, "Reached end of VM code without hitting OP_DONE");
  result = RunResult::Stopped;
  goto leave;

op_bad:
  FAIL("Unrecognized opcode");

op_noop:
  NEXT();

op_push:
  if (static_cast<uint32_t>(ip->operand) >= constantCount) FAIL("Invalid constant: %d", ip->operand);
  ROOM();
  PUSH_COPY(constantTable[ip->operand]);
  NEXT();

op_pop:
  if (sp > 0) DROP_TOP();
  NEXT();

op_dup:
  NEED(1);
  ROOM();
  {
    const ScriptValue& source = st[sp - 1];
    PUSH_COPY(source);
  }
  NEXT();

op_not:
  UNARY(x == 0 ? 1.0 : 0.0);
op_pos:
  UNARY(std::fabs(x));
op_neg:
  UNARY(-x);
op_comp:
  UNARY(static_cast<double>(~ScriptValue::Truncate(x)));
op_inc:
  UNARY(x + 1);
op_dec:
  UNARY(x - 1);

op_add:
  BINARY(x + y);
op_sub:
  BINARY(x - y);
op_mul:
  BINARY(x * y);
op_div:
  NEED(2);
  if (st[sp - 1].ToNumber() == 0) FAIL("Divide by zero");
  BINARY(x / y);
op_mod:
  NEED(2);
  if (st[sp - 1].ToInteger() == 0) FAIL("Modulus divide by zero");
  // INT_MIN % -1 overflows; its remainder is 0.
  INTEGER(y == -1 ? 0 : x % y);
op_shl:
  INTEGER(static_cast<int32_t>(static_cast<uint32_t>(x) << (y & 31)));
op_shr:
  INTEGER(x >> (y & 31));
op_and:
  INTEGER(x & y);
op_or:
  INTEGER(x | y);
op_xor:
  INTEGER(x ^ y);
op_land:
  BINARY((x != 0 && y != 0) ? 1.0 : 0.0);
op_lor:
  BINARY((x != 0 || y != 0) ? 1.0 : 0.0);
op_lt:
  BINARY(x < y ? 1.0 : 0.0);
op_gt:
  BINARY(x > y ? 1.0 : 0.0);
op_le:
  BINARY(x <= y ? 1.0 : 0.0);
op_ge:
  BINARY(x >= y ? 1.0 : 0.0);

#define EQUALITY(whenEqual)                        \
  do {                                             \
    NEED(2);                                       \
    ScriptValue& a = st[sp - 2];                   \
    bool equal = ScriptValue::Equals(a, st[sp - 1]); \
    DROP_TOP();                                    \
    a.SetNumber(equal == (whenEqual) ? 1.0 : 0.0); \
    NEXT();                                        \
  } while (0)
op_equal:
  EQUALITY(true);
op_ne:
  EQUALITY(false);
#undef EQUALITY

op_cat: {
  NEED(2);
  ScriptValue& a = st[sp - 2];
  ScriptValue& b = st[sp - 1];
  std::string_view leftText = a.ToText();
  // A number on the right is written straight into the result.
  char digits[32];
  std::string_view rightText;
  if (b.flags & ScriptValue::kHasText) {
    rightText = b.text ? b.text->View() : std::string_view();
  } else {
    int n = std::snprintf(digits, sizeof digits, "%g", b.number);
    rightText = std::string_view(digits, static_cast<size_t>(n));
  }
  size_t length = leftText.size() + rightText.size();
  if (length > kMaxTextLength) FAIL("Text too long (max is %u chars)", kMaxTextLength);

  // s = s . x: when the next instruction stores the result back into the
  // variable the left side came from, and this slice runs it too, the variable
  // lets go of the text first so that it grows in place. Both instructions
  // still count.
  bool storesBack = false;
  if (a.text && a.text->refs == 2 && left > 0 &&
      (ip[1].handler == &&op_setvar || ip[1].handler == &&op_setvar_pop)) {
    uint32_t id = static_cast<uint32_t>(ip[1].operand);
    ScriptValue* target;
    FIND_VAR(id, target);
    if (target && target->text == a.text) {
      target->Clear();
      var = target;
      storesBack = true;
    }
  }
  ScriptText* t;
  if (a.text && a.text->refs == 1) {
    t = a.text;
    if (length > t->capacity)
      t = ScriptText::Reserve(t, static_cast<uint32_t>(std::min<size_t>(
                                     kMaxTextLength, std::max<size_t>(length, 2 * size_t{t->capacity}))));
  } else {
    t = ScriptText::Make(leftText, static_cast<uint32_t>(length));
    a.Clear();
  }
  if (!rightText.empty()) std::memcpy(t->Chars() + t->size, rightText.data(), rightText.size());
  t->size = static_cast<uint32_t>(length);
  t->Chars()[length] = '\0';
  a.text = t;
  a.flags = ScriptValue::kHasText;
  DROP_TOP();
  if (storesBack) {
    *var = st[sp - 1];
    --left;
    ++ip;
  }
  NEXT();
}

op_call: {
  uint32_t operand = static_cast<uint32_t>(ip->operand);
  uint32_t id = operand & 0xFFFF;
  int argCount = static_cast<int>(operand >> 16);
  if (id >= functions.size()) FAIL("Invalid ID for OP_CALL: %u", id);
  const FunctionEntry& function = functions[id];
  if (!function.isScript) {
    SAVE();
    bool ok = function.native(*this, argCount, function.userData);
    RELOAD();
    if (!ok) FAIL("C function '%s()' failed!", functions[id].name.c_str());
    ++ip;
    if (waitCondition && left > 0) {
      if (!waitCondition(*this, waitData, false)) {
        SAVE();
        result = RunResult::Waiting;
        goto leave;
      }
      waitCondition = nullptr;
      waitData = nullptr;
    }
    DISPATCH();
  }
  if (!function.defined)
    FAIL("Call to prototyped but not defined function '%s()'", function.name.c_str());
  SAVE();
  if (!EnterFunction(function, pc + 1, ip->line)) {
    result = RunResult::Stopped;
    goto leave;
  }
  frame = frameSlots.data() + calls.back().frameBase;
  frameCount = calls.back().localCount;
  GO_TO(pc);
}

op_return: {
  if (calls.empty()) FAIL("Callstack is empty!");
  const CallRecord& record = calls.back();
  for (uint32_t i = 0; i < record.localCount; ++i) frame[i].Clear();
  frameTop = record.frameBase;
  int returnPc = record.returnPc;
  calls.pop_back();
  RESTORE_FRAME();
  GO_TO(returnPc);
}

op_setvar:
  NEED(1);
  RESOLVE_VAR();
  *var = st[sp - 1];
  NEXT();

// SETVAR then POP (every assignment statement): the value moves.
op_setvar_pop:
  if (left < 1) goto op_setvar;
  NEED(1);
  RESOLVE_VAR();
  {
    ScriptValue& v = st[--sp];
    var->Clear();
    var->text = v.text;
    var->number = v.number;
    var->flags = v.flags;
    v.text = nullptr;
  }
  --left;
  ip += 2;
  DISPATCH();

// GETVAR v, PUSH c, op: v op c without the two pushes.
#define FETCH_CONSTANT(name, expr)                                          \
  op_gvpc_##name : {                                                        \
    uint32_t c = static_cast<uint32_t>(ip[1].operand);                      \
    if (left < 2 || c >= constantCount) goto op_getvar;                     \
    RESOLVE_VAR();                                                          \
    ROOM();                                                                 \
    double x = var->ToNumber();                                             \
    double y = constantTable[c].number;                                     \
    ScriptValue& d = st[sp++];                                              \
    d.number = (expr);                                                      \
    d.flags = ScriptValue::kNumberOnly;                                     \
    left -= 2;                                                              \
    ip += 3;                                                                \
    DISPATCH();                                                             \
  }
// GETVAR v, GETVAR w, op: v op w.
#define FETCH_VARIABLE(name, expr)                                          \
  op_gvgv_##name : {                                                        \
    uint32_t id2 = static_cast<uint32_t>(ip[1].operand);                    \
    ScriptValue* second;                                                    \
    FIND_VAR(id2, second);                                                  \
    /* the plain path reports a bad second variable where it is */          \
    if (left < 2 || !second) goto op_getvar;                                \
    RESOLVE_VAR();                                                          \
    ROOM();                                                                 \
    double x = var->ToNumber();                                             \
    double y = second->ToNumber();                                          \
    ScriptValue& d = st[sp++];                                              \
    d.number = (expr);                                                      \
    d.flags = ScriptValue::kNumberOnly;                                     \
    left -= 2;                                                              \
    ip += 3;                                                                \
    DISPATCH();                                                             \
  }
  FETCH_CONSTANT(add, x + y)
  FETCH_CONSTANT(sub, x - y)
  FETCH_CONSTANT(mul, x * y)
  FETCH_CONSTANT(lt, x < y ? 1.0 : 0.0)
  FETCH_CONSTANT(gt, x > y ? 1.0 : 0.0)
  FETCH_CONSTANT(le, x <= y ? 1.0 : 0.0)
  FETCH_CONSTANT(ge, x >= y ? 1.0 : 0.0)
  FETCH_VARIABLE(add, x + y)
  FETCH_VARIABLE(sub, x - y)
  FETCH_VARIABLE(mul, x * y)
  FETCH_VARIABLE(lt, x < y ? 1.0 : 0.0)
  FETCH_VARIABLE(gt, x > y ? 1.0 : 0.0)
  FETCH_VARIABLE(le, x <= y ? 1.0 : 0.0)
  FETCH_VARIABLE(ge, x >= y ? 1.0 : 0.0)
#undef FETCH_CONSTANT
#undef FETCH_VARIABLE

op_getvar:
  RESOLVE_VAR();
  ROOM();
  PUSH_COPY(*var);
  NEXT();

op_jmp:
  JUMP_TO_LABEL(ip->operand);

op_jt:
  NEED(1);
  {
    double v = st[sp - 1].ToNumber();
    DROP_TOP();
    if (v != 0) JUMP_TO_LABEL(ip->operand);  // a NaN counts as true
  }
  NEXT();

op_jf:
  NEED(1);
  {
    double v = st[sp - 1].ToNumber();
    DROP_TOP();
    if (v == 0) JUMP_TO_LABEL(ip->operand);
  }
  NEXT();

op_done:
  ip = base + codeSize - 1;
  SAVE();
  result = RunResult::Stopped;
  goto leave;

budget_used:
  SAVE();
  result = RunResult::BudgetUsed;

leave:
  instructionCount += static_cast<uint64_t>(budget - left);
  return result;

#undef RELOAD
#undef SAVE
#undef FAIL
#undef DISPATCH
#undef NEXT
#undef GO_TO
#undef JUMP_TO_LABEL
#undef NEED
#undef ROOM
#undef RESOLVE_VAR
#undef FIND_VAR
#undef PUSH_COPY
#undef DROP_TOP
#undef UNARY
#undef BINARY_AS
#undef BINARY
#undef INTEGER
#undef RESTORE_FRAME
#undef FUSE
#undef FUSED
}
