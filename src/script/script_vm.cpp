// The run loop: the code is first resolved into handler addresses, then each
// instruction costs a budget check and one computed jump. The machine's state
// lives in locals, written back only where a native function, an error or the
// end of the slice can see it.
//
// Common sequences run as one step. The threading pass gives the first
// instruction of such a sequence a handler for all of it, which runs it only
// when the slice's budget covers every instruction in it, and counts each of
// them; otherwise, or when anything in it would fail, the first instruction
// runs plainly. The later instructions keep their own handlers, so a jump
// into a sequence, a slice that ends inside one and every error behave as if
// nothing were fused.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "script/script_engine.h"

namespace {

// Which opcodes are Arith (pop two values, leave a number), by opcode.
constexpr bool kArith = true;
constexpr bool kOther = false;
constexpr bool kIsArith[kOpcodeCount] = {
#define SCRIPT_OPCODE_FORM(Name, NAME, kind, form) k##form,
    SCRIPT_OPCODES(SCRIPT_OPCODE_FORM)
#undef SCRIPT_OPCODE_FORM
};

bool IsArith(int opcode) { return static_cast<uint32_t>(opcode) < kOpcodeCount && kIsArith[opcode]; }

template <int Op>
constexpr bool kCompares = Op == kOpLt || Op == kOpGt || Op == kOpLe || Op == kOpGe ||
                           Op == kOpEqual || Op == kOpNe || Op == kOpLand || Op == kOpLor;

// The comparing Arith opcodes' truth on a (second from the top) and b (the top).
template <int Op>
__attribute__((always_inline)) inline bool Compare(ScriptValue& a, ScriptValue& b) {
  if constexpr (Op == kOpEqual || Op == kOpNe) {
    return ScriptValue::Equals(a, b) == (Op == kOpEqual);
  } else {
    double y = b.ToNumber();
    double x = a.ToNumber();
    if constexpr (Op == kOpLt) return x < y;
    if constexpr (Op == kOpGt) return x > y;
    if constexpr (Op == kOpLe) return x <= y;
    if constexpr (Op == kOpGe) return x >= y;
    if constexpr (Op == kOpLand) return x != 0 && y != 0;
    if constexpr (Op == kOpLor) return x != 0 || y != 0;
  }
}

// The integer operations on values already made integers.
template <int Op>
__attribute__((always_inline)) inline bool CombineIntegers(int32_t a, int32_t b, int32_t& result) {
  if constexpr (Op == kOpMod) {
    if (b == 0) return false;
    result = b == -1 ? 0 : a % b;  // INT_MIN % -1 overflows; its remainder is 0
  } else if constexpr (Op == kOpShl) {
    result = static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31));
  } else if constexpr (Op == kOpShr) {
    result = a >> (b & 31);
  } else if constexpr (Op == kOpAnd) {
    result = a & b;
  } else if constexpr (Op == kOpOr) {
    result = a | b;
  } else {
    static_assert(Op == kOpXor);
    result = a ^ b;
  }
  return true;
}

// The number work of the Arith opcodes that do not compare, on x (second
// from the top) and y (the top). False for a division by zero.
template <int Op>
__attribute__((always_inline)) inline bool Combine(double x, double y, double& result) {
  if constexpr (Op == kOpMod || Op == kOpShl || Op == kOpShr || Op == kOpAnd || Op == kOpOr ||
                Op == kOpXor) {
    int32_t r;
    if (!CombineIntegers<Op>(ScriptValue::Truncate(x), ScriptValue::Truncate(y), r)) return false;
    result = r;
  } else if constexpr (Op == kOpAdd) {
    result = x + y;
  } else if constexpr (Op == kOpSub) {
    result = x - y;
  } else if constexpr (Op == kOpMul) {
    result = x * y;
  } else {
    static_assert(Op == kOpDiv);
    if (y == 0) return false;
    result = x / y;
  }
  return true;
}

// The Arith opcodes' work, shared by their plain and fused handlers. False for
// a division by zero, which the plain handler reports.
template <int Op>
__attribute__((always_inline)) inline bool Arith(ScriptValue& a, ScriptValue& b, double& result) {
  if constexpr (kCompares<Op>) {
    result = Compare<Op>(a, b) ? 1.0 : 0.0;
    return true;
  } else {
    double y = b.ToNumber();
    return Combine<Op>(a.ToNumber(), y, result);
  }
}

// Whether JT would jump on the opcode's result (a NaN counts as true).
template <int Op>
__attribute__((always_inline)) inline bool Truth(ScriptValue& a, ScriptValue& b, bool& truth) {
  if constexpr (kCompares<Op>) {
    truth = Compare<Op>(a, b);
  } else {
    double result;
    if (!Arith<Op>(a, b, result)) return false;
    truth = result != 0;
  }
  return true;
}

const char* ArithError(int opcode) { return opcode == kOpDiv ? "Divide by zero" : "Modulus divide by zero"; }

// The variable an id names, or null.
__attribute__((always_inline)) inline ScriptValue* FindVariable(uint32_t id, ScriptValue* frame,
                                                                uint32_t frameCount, ScriptValue* globals,
                                                                uint32_t globalCount) {
  if (id & ScriptEngine::kLocalBit) {
    uint32_t slot = id & ~ScriptEngine::kLocalBit;
    return slot < frameCount ? frame + slot : nullptr;
  }
  return id < globalCount ? globals + id : nullptr;
}

// Fused sequences: an Arith opcode with what feeds it and what takes its
// result. "Var" is GETVAR v first, then PUSH c (Constant) or GETVAR w
// (Variable), then the opcode; "Store" adds SETVAR u, POP; "Branch" adds JF
// or JT; "Return" adds RETURN; "Call" adds a CALL that enters its function
// directly (call_direct). "Top" is PUSH c or GETVAR w, then the opcode,
// on the value below, alone or with SETVAR u, POP ("Store") or JF or JT
// ("Branch") after it. "Branch", "Return" and "Store" alone are the opcode,
// then JF or JT, RETURN, or SETVAR u, POP. "StepBranch" is a step of a
// variable (see step_variable) going on to a "VarConstantBranch" of the same
// variable: the end of a loop's body and its test.
enum Shape {
  kVarConstant, kVarVariable,
  kVarConstantStore, kVarVariableStore,
  kVarConstantBranch, kVarVariableBranch,
  kVarConstantReturn, kVarVariableReturn,
  kVarConstantCall, kVarVariableCall,
  kTopConstant, kTopVariable,
  kTopConstantStore, kTopVariableStore,
  kTopConstantBranch, kTopVariableBranch,
  kBranch, kReturn, kStore,
  kStepBranch,
  kShapeCount
};

// The largest k of a v += k (or v -= k) that runs as a step.
constexpr double kMaxWholeStep = 1 << 30;
// A chain of NOOPs and JMPs longer than this is followed by the plain path.
constexpr int kMaxJumpHops = 16;
// The longest run of pushes, or of stores, that one handler takes.
constexpr int kMaxRun = 8;
// The most values an expression run as one may have pushed at once, and the
// most instructions in it.
constexpr uint32_t kMaxExpressionDepth = 8;
constexpr size_t kMaxExpressionLength = 32;

// The Arith opcodes that work on numbers alone (an expression runs them as one).
bool Combines(int opcode) {
  switch (opcode) {
    case kOpAdd: case kOpSub: case kOpMul: case kOpDiv: case kOpMod:
    case kOpShl: case kOpShr: case kOpAnd: case kOpOr: case kOpXor:
      return true;
    default:
      return false;
  }
}

}  // namespace

struct ScriptEngine::Handlers {
  const void* plain[kOpcodeCount];
  const void* badOpcode;
  const void* end;  // past the last instruction
  const void* fused[kShapeCount][kOpcodeCount];
  // GETVAR v, DUP, INC or DEC, SETVAR v, POP, POP (or without DUP and a POP),
  // or GETVAR v, PUSH k, ADD or SUB, SETVAR v, POP for a whole number k
  const void* step;
  const void* setConstant;  // PUSH c, SETVAR v, POP
  const void* setVarPop;    // SETVAR v, POP
  const void* setVarsPop;   // SETVAR v, POP, SETVAR w, POP, ...: a function taking its arguments
  const void* pushRun[2];   // GETVAR and PUSH in a row (call arguments), from a GETVAR or a PUSH
  const void* returnVariable;  // GETVAR v, RETURN
  const void* callDirect;      // CALL of a function that starts by taking its arguments
  const void* pushCall;        // GETVAR and PUSH in a row, then such a CALL
  const void* expression[2];   // an expression stored (see Evaluate), from a GETVAR or a PUSH
};

// An expression's operation on its top and the value it takes: for an
// expression of integer operations only (Number is int32_t), on integers,
// whose every value the plain path would truncate anyway.
template <int Op, typename Number>
__attribute__((always_inline)) inline bool Apply(Number& top, Number y) {
  if constexpr (std::is_same_v<Number, int32_t>) {
    if constexpr (Op == kOpAdd || Op == kOpSub || Op == kOpMul || Op == kOpDiv)
      return false;  // never in such an expression
    else
      return CombineIntegers<Op>(top, y, top);
  } else {
    return Combine<Op>(top, y, top);
  }
}

template <typename Number>
__attribute__((always_inline)) inline Number ValueOf(ScriptValue& v) {
  if constexpr (std::is_same_v<Number, int32_t>)
    return v.ToInteger();
  else
    return v.ToNumber();
}

// The operations an expression runs, in the order of Evaluate's steps.
#define EXPRESSION_OPERATIONS(X) X(Add) X(Sub) X(Mul) X(Div) X(Mod) X(Shl) X(Shr) X(And) X(Or) X(Xor)

// A step's code: 0 and 1 push a constant or a variable; then three for each
// operation, applied with the value below, a constant or a variable.
int ScriptEngine::ExpressionStep::Code(int opcode, Leaf leaf) {
  if (opcode < 0) return leaf == kConstant ? 0 : 1;
  int operation = 0;
#define EXPRESSION_INDEX(Name) \
  if (opcode == kOp##Name) return 2 + operation * kLeafCount + leaf; \
  ++operation;
  EXPRESSION_OPERATIONS(EXPRESSION_INDEX)
#undef EXPRESSION_INDEX
  return -1;
}

// Each step jumps straight to its code's handler; the top of the
// expression's stack stays in a register.
template <typename Number>
bool ScriptEngine::Evaluate(const ExpressionStep* step, const ExpressionStep* end, ScriptValue* frame,
                            uint32_t frameCount, double& result) {
  using Step = ExpressionStep;
#define EXPRESSION_LABELS(Name) &&below_##Name, &&constant_##Name, &&variable_##Name,
  static const void* const kHandlers[] = {&&push_constant, &&push_variable, EXPRESSION_OPERATIONS(EXPRESSION_LABELS)};
#undef EXPRESSION_LABELS
  Number below[kMaxExpressionDepth];
  uint32_t depth = 0;
  Number top = 0;
  auto constant = [](const Step& s) -> Number {
    if constexpr (std::is_same_v<Number, int32_t>)
      return s.integer;
    else
      return s.number;
  };
#define EXPRESSION_NEXT()                  \
  do {                                     \
    if (++step == end) goto done;          \
    goto* kHandlers[step->code];           \
  } while (0)
#define EXPRESSION_VARIABLE()                                                                     \
  ScriptValue* v = step->global ? step->global : step->slot < frameCount ? frame + step->slot : nullptr; \
  if (!v) return false
#define EXPRESSION_HANDLERS(Name)                                          \
  below_##Name : {                                                         \
    Number y = top;                                                        \
    top = below[--depth];                                                  \
    if (!Apply<kOp##Name>(top, y)) return false;                           \
    EXPRESSION_NEXT();                                                     \
  }                                                                        \
  constant_##Name:                                                         \
    if (!Apply<kOp##Name>(top, constant(*step))) return false;             \
    EXPRESSION_NEXT();                                                     \
  variable_##Name : {                                                      \
    EXPRESSION_VARIABLE();                                                 \
    if (!Apply<kOp##Name>(top, ValueOf<Number>(*v))) return false;         \
    EXPRESSION_NEXT();                                                     \
  }
  if (step == end) return false;
  goto* kHandlers[step->code];
push_constant:
  below[depth++] = top;  // the first push keeps nothing that counts
  top = constant(*step);
  EXPRESSION_NEXT();
push_variable: {
  EXPRESSION_VARIABLE();
  below[depth++] = top;
  top = ValueOf<Number>(*v);
  EXPRESSION_NEXT();
}
  EXPRESSION_OPERATIONS(EXPRESSION_HANDLERS)
#undef EXPRESSION_HANDLERS
#undef EXPRESSION_VARIABLE
#undef EXPRESSION_NEXT
done:
  result = top;
  return true;
}
#undef EXPRESSION_OPERATIONS

void ScriptEngine::Thread(const Handlers& h) {
  const size_t n = code.size();
  threaded.assign(n + 1, {h.end, nullptr, nullptr, 0, 0, UINT32_MAX, 0, 0, -1});
  auto is = [&](size_t i, int opcode) { return i < n && code[i].opcode == opcode; };
  // Where a jump's target lands, as the plain path takes it.
  auto landing = [&](uint32_t label) {
    uint32_t at = static_cast<uint32_t>(labels[label]);
    return at <= n ? at : static_cast<uint32_t>(n);
  };
  // From `at`, past the NOOPs and JMPs there: where the run goes on, and in
  // `count` how many instructions it passes.
  auto follow = [&](uint32_t at, int& count) {
    count = 0;
    for (int hop = 0; hop < kMaxJumpHops && at < n; ++hop, ++count) {
      const Instruction& next = code[at];
      if (next.opcode == kOpNoop)
        ++at;
      else if (next.opcode == kOpJmp && static_cast<uint32_t>(next.operand) < labels.size())
        at = landing(static_cast<uint32_t>(next.operand));
      else
        break;
    }
    return &threaded[at];
  };
  for (size_t i = 0; i < n; ++i) {
    const Instruction& in = code[i];
    Threaded& t = threaded[i];
    t = {static_cast<uint32_t>(in.opcode) < kOpcodeCount ? h.plain[in.opcode] : h.badOpcode,
         nullptr, nullptr, in.operand, in.line, UINT32_MAX, 0, 0, -1};
    uint32_t id = static_cast<uint32_t>(in.operand);
    if (in.opcode == kOpGetVar || in.opcode == kOpSetVar) {
      if (id & kLocalBit)
        t.slot = id & ~kLocalBit;
      else if (id < globals.size())
        t.global = &globals[id];
    }
    bool jump = in.opcode == kOpJmp || in.opcode == kOpJt || in.opcode == kOpJf;
    if (jump && id < labels.size()) t.next = follow(landing(id), t.skip);
    if (in.opcode == kOpCall) {
      // A script function whose first instructions are SETVAR slot, POP
      // for each argument, the last first (as the compiler writes them):
      // the call moves the arguments straight into the new frame and goes
      // on past them. `detail` keeps the entry label it was worked out for.
      uint32_t index = id & 0xFFFF, argCount = id >> 16;
      if (index >= functions.size()) continue;
      const FunctionEntry& function = functions[index];
      if (!function.isScript || !function.defined || function.entryLabel < 0 ||
          static_cast<size_t>(function.entryLabel) >= labels.size())
        continue;
      int before, after;
      uint32_t at = static_cast<uint32_t>(follow(landing(function.entryLabel), before) - threaded.data());
      uint32_t taken = 0;
      while (taken < argCount && is(at + 2 * taken, kOpSetVar) &&
             static_cast<uint32_t>(code[at + 2 * taken].operand) == (kLocalBit | (argCount - 1 - taken)) &&
             is(at + 2 * taken + 1, kOpPop))
        ++taken;
      if (taken < argCount) continue;
      t.handler = h.callDirect;
      t.detail = function.entryLabel;
      t.next = follow(at + 2 * argCount, after);
      t.skip = before + static_cast<int>(2 * argCount) + after;
    }
  }

  auto fuse = [&](size_t i, const void* handler, int length, int detail) {
    Threaded& t = threaded[i];
    int passed;
    t.handler = handler;
    t.length = length;
    t.detail = detail;
    t.next = follow(static_cast<uint32_t>(i + length), passed);
    t.skip = length - 1 + passed;
  };
  // PUSH c or GETVAR w, then an Arith opcode, and what takes its result.
  auto fuseTop = [&](size_t i, int shape) {
    int opcode = code[i + 1].opcode;
    if (is(i + 2, kOpSetVar) && is(i + 3, kOpPop))
      fuse(i, h.fused[shape + (kTopConstantStore - kTopConstant)][opcode], 4, 0);
    else if (is(i + 2, kOpJf) || is(i + 2, kOpJt))
      fuse(i, h.fused[shape + (kTopConstantBranch - kTopConstant)][opcode], 3, is(i + 2, kOpJt));
    else
      fuse(i, h.fused[shape][opcode], 2, 0);
  };
  for (size_t i = 0; i < n; ++i) {
    const Instruction& in = code[i];
    auto storesBack = [&](size_t at) { return is(at, kOpSetVar) && code[at].operand == in.operand; };
    // GETVAR v, PUSH k, ADD or SUB, SETVAR v, POP with a whole number k: the
    // step it makes (+k or -k); 0 otherwise. v - 0 keeps a -0 that v + 0
    // would not, so 0 is no step.
    auto wholeStep = [&](size_t at) {
      if (!is(at + 1, kOpPush) || !(is(at + 2, kOpAdd) || is(at + 2, kOpSub)) || !storesBack(at + 3) ||
          !is(at + 4, kOpPop) || static_cast<uint32_t>(code[at + 1].operand) >= constants.size())
        return 0;
      double k = constants[code[at + 1].operand].ToNumber();
      if (!(std::fabs(k) <= kMaxWholeStep) || k != std::trunc(k)) return 0;
      return is(at + 2, kOpAdd) ? static_cast<int>(k) : -static_cast<int>(k);
    };
    switch (in.opcode) {
      case kOpGetVar:
        if (is(i + 1, kOpDup) && (is(i + 2, kOpInc) || is(i + 2, kOpDec)) && storesBack(i + 3) &&
            is(i + 4, kOpPop) && is(i + 5, kOpPop)) {
          fuse(i, h.step, 6, is(i + 2, kOpInc) ? 1 : -1);
        } else if ((is(i + 1, kOpInc) || is(i + 1, kOpDec)) && storesBack(i + 2) && is(i + 3, kOpPop)) {
          fuse(i, h.step, 4, is(i + 1, kOpInc) ? 1 : -1);
        } else if (int k = wholeStep(i)) {
          fuse(i, h.step, 5, k);
        } else if ((is(i + 1, kOpPush) || is(i + 1, kOpGetVar)) && i + 2 < n && IsArith(code[i + 2].opcode)) {
          int variable = is(i + 1, kOpGetVar) ? 1 : 0;
          int opcode = code[i + 2].opcode;
          if (is(i + 3, kOpSetVar) && is(i + 4, kOpPop))
            fuse(i, h.fused[kVarConstantStore + variable][opcode], 5, 0);
          else if (is(i + 3, kOpJf) || is(i + 3, kOpJt))
            fuse(i, h.fused[kVarConstantBranch + variable][opcode], 4, is(i + 3, kOpJt));
          else if (is(i + 3, kOpReturn))
            fuse(i, h.fused[kVarConstantReturn + variable][opcode], 4, 0);
          else if (threaded[i + 3].handler == h.callDirect)
            fuse(i, h.fused[kVarConstantCall + variable][opcode], 4, 0);
          else
            fuse(i, h.fused[kVarConstant + variable][opcode], 3, 0);
        } else if (i + 1 < n && IsArith(code[i + 1].opcode)) {
          fuseTop(i, kTopVariable);
        } else if (is(i + 1, kOpReturn)) {
          fuse(i, h.returnVariable, 2, 0);
        }
        break;
      case kOpPush:
        if (is(i + 1, kOpSetVar) && is(i + 2, kOpPop))
          fuse(i, h.setConstant, 3, 0);
        else if (i + 1 < n && IsArith(code[i + 1].opcode))
          fuseTop(i, kTopConstant);
        break;
      case kOpSetVar: {
        int pairs = 0;
        while (pairs < kMaxRun && is(i + 2 * pairs, kOpSetVar) && is(i + 2 * pairs + 1, kOpPop)) ++pairs;
        if (pairs > 1)
          fuse(i, h.setVarsPop, 2 * pairs, pairs);
        else if (pairs == 1)
          fuse(i, h.setVarPop, 2, 0);
        break;
      }
      default:
        if (IsArith(in.opcode) && (is(i + 1, kOpJf) || is(i + 1, kOpJt)))
          fuse(i, h.fused[kBranch][in.opcode], 2, is(i + 1, kOpJt));
        else if (IsArith(in.opcode) && is(i + 1, kOpReturn))
          fuse(i, h.fused[kReturn][in.opcode], 2, 0);
        else if (IsArith(in.opcode) && is(i + 1, kOpSetVar) && is(i + 2, kOpPop))
          fuse(i, h.fused[kStore][in.opcode], 3, 0);
        break;
    }
    if (threaded[i].handler != h.plain[kOpGetVar] && threaded[i].handler != h.plain[kOpPush]) continue;
    // A run of pushes that feed no Arith opcode: a call's arguments. `target`
    // has bit j set when the j-th push is a constant.
    auto pushes = [&](size_t at) { return is(at, kOpGetVar) || is(at, kOpPush); };
    int length = 0, constants = 0;
    while (length < kMaxRun && pushes(i + length) && !(i + length + 1 < n && IsArith(code[i + length + 1].opcode)) &&
           !(pushes(i + length + 1) && i + length + 2 < n && IsArith(code[i + length + 2].opcode))) {
      if (is(i + length, kOpPush)) constants |= 1 << length;
      ++length;
    }
    const Threaded& call = threaded[i + length];
    if (call.handler == h.callDirect && static_cast<uint32_t>(length) <= (static_cast<uint32_t>(call.operand) >> 16)) {
      // The last arguments of a direct call: copied straight into its frame.
      Threaded& t = threaded[i];
      t.handler = h.pushCall;
      t.length = length;
      t.detail = constants;
      t.next = call.next;
      t.skip = length + call.skip;
    } else if (length > 1) {
      fuse(i, h.pushRun[constants & 1], length, constants);
    }
  }

  // Pushes and number operations (at least two, one of them a shift, a mask
  // or a remainder) that leave one value, stored by SETVAR v, POP: evaluated
  // without the stack, and stored once. (Sums and products alone run as fast
  // in the shapes above.) `detail` is the index of its Expression.
  expressionSteps.clear();
  expressions.clear();
  for (size_t i = 0; i < n; ++i) {
    if (!is(i, kOpGetVar) && !is(i, kOpPush)) continue;
    uint32_t depth = 0, most = 0, operations = 0, integerOperations = 0;
    size_t end = i;
    while (end < n && end - i < kMaxExpressionLength) {
      int opcode = code[end].opcode;
      if (opcode == kOpGetVar || opcode == kOpPush) {
        most = std::max(most, ++depth);
      } else if (Combines(opcode) && depth >= 2) {
        --depth;
        ++operations;
        integerOperations += opcode >= kOpMod;
      } else {
        break;
      }
      ++end;
    }
    if (depth != 1 || operations < 2 || integerOperations == 0 || most > kMaxExpressionDepth ||
        !is(end, kOpSetVar) || !is(end + 1, kOpPop))
      continue;
    Expression e{static_cast<uint32_t>(expressionSteps.size()), 0, most, true};
    bool valid = true;
    for (size_t j = i; j < end; ++j) {
      ExpressionStep step{0, nullptr, UINT32_MAX, 0, 0};
      ExpressionStep::Leaf leaf = ExpressionStep::kBelow;
      if (is(j, kOpPush)) {
        // The constants never change: their values are taken now.
        uint32_t index = static_cast<uint32_t>(code[j].operand);
        valid = valid && index < constants.size();
        leaf = ExpressionStep::kConstant;
        step.number = valid ? constants[index].ToNumber() : 0;
        step.integer = ScriptValue::Truncate(step.number);
      } else if (is(j, kOpGetVar)) {
        leaf = ExpressionStep::kVariable;
        step.global = threaded[j].global;
        step.slot = threaded[j].slot;
      }
      // A leaf and the operation after it make one step.
      int opcode = code[j].opcode;
      if (leaf != ExpressionStep::kBelow) opcode = j + 1 < end && Combines(code[j + 1].opcode) ? code[++j].opcode : -1;
      if (opcode == kOpAdd || opcode == kOpSub || opcode == kOpMul || opcode == kOpDiv) e.integer = false;
      step.code = ExpressionStep::Code(opcode, leaf);
      expressionSteps.push_back(step);
    }
    if (!valid) {
      expressionSteps.resize(e.first);
      continue;
    }
    e.count = static_cast<uint32_t>(expressionSteps.size()) - e.first;
    fuse(i, h.expression[is(i, kOpPush)], static_cast<int>(end + 2 - i), static_cast<int>(expressions.size()));
    expressions.push_back(e);
  }

  // A step going on to a test of its variable against a constant: both in one.
  for (size_t i = 0; i < n; ++i) {
    Threaded& t = threaded[i];
    if (t.handler != h.step) continue;
    size_t at = static_cast<size_t>(t.next - threaded.data());
    if (!is(at, kOpGetVar) || code[at].operand != code[i].operand || !is(at + 1, kOpPush) || at + 2 >= n) continue;
    int opcode = code[at + 2].opcode;
    if (IsArith(opcode) && t.next->handler == h.fused[kVarConstantBranch][opcode])
      t.handler = h.fused[kStepBranch][opcode];
  }
}

__attribute__((always_inline)) inline bool ScriptEngine::EnterFunction(
    const FunctionEntry& function, int returnPc, int line) {
  if (callCount >= kMaxCallDepth) {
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
  // Neither table grows past its limit, so a direct call checks only for room.
  if (frameSlots.size() - frameTop < count)
    frameSlots.resize(std::min<size_t>(kMaxStackSize, std::max<size_t>(frameSlots.size() * 2, frameTop + count + 64)));
  ScriptValue* slots = frameSlots.data() + frameTop;
  for (uint32_t i = 0; i < count; ++i) {
    slots[i].number = 0;
    slots[i].flags = ScriptValue::kBlankFlags;
  }
  if (callCount == calls.size()) calls.resize(std::min(kMaxCallDepth, std::max<size_t>(64, calls.size() * 2)));
  uint32_t callerCount = callCount == 0 ? 0 : calls[callCount - 1].localCount;
  calls[callCount++] = {returnPc, frameTop, count, callerCount};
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

// Global common subexpression elimination makes a threaded loop like this one
// slower (it spreads values across the handlers); GCC advises against it here.
// Clang has no such switch (and warns of the attribute).
#if defined(__GNUC__) && !defined(__clang__)
#define RUN_LOOP_ATTRIBUTES [[gnu::optimize("no-gcse")]]
#else
#define RUN_LOOP_ATTRIBUTES
#endif
RUN_LOOP_ATTRIBUTES RunResult ScriptEngine::Run(int budget) {
  if (budget <= 0) return RunResult::BudgetUsed;
  if (waitCondition) {
    if (!waitCondition(*this, waitData, false)) return RunResult::Waiting;
    waitCondition = nullptr;
    waitData = nullptr;
  }

  // The machine in locals; RELOAD() after anything that may have changed the
  // engine behind our back (a native function, stack growth).
  const Threaded* base;
  const Threaded* ip;
  uint32_t codeSize;
  const int* labelTable;
  uint32_t labelCount;
  ScriptValue* constantTable;
  uint32_t constantCount;
  ScriptValue* globalTable;
  uint32_t globalCount;
  ScriptValue* st;
  uint32_t sp, capacity;
  ScriptValue* frame;
  uint32_t frameCount;
  // The calls in progress: `depth` records of `callTable` (which has room for
  // `callRoom`), their frames the first `slotsUsed` of `slotTable` (room for
  // `slotRoom`). SAVE() writes `depth` and `slotsUsed` back.
  CallRecord* callTable;
  uint32_t callRoom, depth;
  ScriptValue* slotTable;
  uint32_t slotRoom, slotsUsed;
  // Every instruction reads and writes what is left of the budget; on x86-64
  // GCC would keep it on the stack, which puts a store and a load in the
  // path from each instruction to the next.
#if defined(__x86_64__) && !defined(__clang__)
  register int left asm("r15") = budget;
#else
  int left = budget;
#endif
  ScriptValue* var = nullptr;
  const Threaded* call = nullptr;  // the CALL a direct call enters by
  RunResult result = RunResult::Stopped;

#define FILL_PLAIN(Name, NAME, kind, form) handlers.plain[kOp##Name] = &&op_##Name;
#define FILL_FUSED_Other(Name)
#define FILL_FUSED_Arith(Name)                                                 \
  handlers.fused[kVarConstant][kOp##Name] = &&var_constant_##Name;             \
  handlers.fused[kVarVariable][kOp##Name] = &&var_variable_##Name;             \
  handlers.fused[kVarConstantStore][kOp##Name] = &&var_constant_store_##Name;  \
  handlers.fused[kVarVariableStore][kOp##Name] = &&var_variable_store_##Name;  \
  handlers.fused[kVarConstantBranch][kOp##Name] = &&var_constant_branch_##Name; \
  handlers.fused[kVarVariableBranch][kOp##Name] = &&var_variable_branch_##Name; \
  handlers.fused[kTopConstant][kOp##Name] = &&top_constant_##Name;             \
  handlers.fused[kTopVariable][kOp##Name] = &&top_variable_##Name;             \
  handlers.fused[kTopConstantStore][kOp##Name] = &&top_constant_store_##Name;  \
  handlers.fused[kTopVariableStore][kOp##Name] = &&top_variable_store_##Name;  \
  handlers.fused[kTopConstantBranch][kOp##Name] = &&top_constant_branch_##Name; \
  handlers.fused[kTopVariableBranch][kOp##Name] = &&top_variable_branch_##Name; \
  handlers.fused[kVarConstantReturn][kOp##Name] = &&var_constant_return_##Name; \
  handlers.fused[kVarConstantCall][kOp##Name] = &&var_constant_call_##Name;     \
  handlers.fused[kVarVariableCall][kOp##Name] = &&var_variable_call_##Name;     \
  handlers.fused[kVarVariableReturn][kOp##Name] = &&var_variable_return_##Name; \
  handlers.fused[kBranch][kOp##Name] = &&branch_##Name;                        \
  handlers.fused[kReturn][kOp##Name] = &&return_##Name;                        \
  handlers.fused[kStore][kOp##Name] = &&store_##Name;                          \
  handlers.fused[kStepBranch][kOp##Name] = &&step_branch_##Name;
#define FILL_FUSED(Name, NAME, kind, form) FILL_FUSED_##form(Name)
// The innermost call's local variables, none at top level.
#define RESTORE_FRAME()                                      \
  do {                                                       \
    if (depth == 0) {                                        \
      frame = nullptr;                                       \
      frameCount = 0;                                        \
    } else {                                                 \
      frame = slotTable + callTable[depth - 1].frameBase;    \
      frameCount = callTable[depth - 1].localCount;          \
    }                                                        \
  } while (0)
#define RELOAD_CALLS()                                       \
  do {                                                       \
    callTable = calls.data();                                \
    callRoom = static_cast<uint32_t>(calls.size());          \
    depth = callCount;                                       \
    slotTable = frameSlots.data();                           \
    slotRoom = static_cast<uint32_t>(frameSlots.size());     \
    slotsUsed = frameTop;                                    \
    RESTORE_FRAME();                                         \
  } while (0)
#define RELOAD()                                                                   \
  do {                                                                             \
    if (threaded.size() != code.size() + 1) {                                      \
      Handlers handlers{};                                                         \
      SCRIPT_OPCODES(FILL_PLAIN)                                                   \
      SCRIPT_OPCODES(FILL_FUSED)                                                   \
      handlers.badOpcode = &&op_bad;                                               \
      handlers.end = &&op_end;                                                     \
      handlers.step = &&step_variable;                                             \
      handlers.setConstant = &&set_constant;                                       \
      handlers.setVarPop = &&set_var_pop;                                          \
      handlers.setVarsPop = &&set_vars_pop;                                        \
      handlers.pushRun[0] = &&push_run_from_variable;                              \
      handlers.pushRun[1] = &&push_run_from_constant;                              \
      handlers.returnVariable = &&return_variable;                                 \
      handlers.callDirect = &&call_direct;                                         \
      handlers.pushCall = &&push_call;                                             \
      handlers.expression[0] = &&expression_from_variable;                         \
      handlers.expression[1] = &&expression_from_constant;                         \
      Thread(handlers);                                                            \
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
    RELOAD_CALLS();                                                                \
  } while (0)
#define SAVE()                                  \
  do {                                          \
    pc = static_cast<int>(ip - base);           \
    top = sp;                                   \
    callCount = depth;                          \
    frameTop = slotsUsed;                       \
  } while (0)
#define FAIL(...)                               \
  do {                                          \
    SAVE();                                     \
    RuntimeError(ip->line, __VA_ARGS__);        \
    result = RunResult::Stopped;                \
    goto leave;                                 \
  } while (0)
#define DISPATCH()                           \
  do {                                       \
    if (--left < 0) goto budget_used;        \
    goto* ip->handler;                       \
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
    if (ip->handler == &&op_Noop && left > 0) {                               \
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
// The jump at ip, its own instruction counted: straight to where its chain of
// NOOPs and JMPs ends when the budget covers them all.
#define TAKE_JUMP()                                   \
  do {                                                \
    if (ip->skip >= 0 && left >= ip->skip) {          \
      left -= ip->skip;                               \
      ip = ip->next;                                  \
      DISPATCH();                                     \
    }                                                 \
    JUMP_TO_LABEL(ip->operand);                       \
  } while (0)
#define NEED(n) \
  if (sp < (n)) FAIL("Value stack underflow")
#define ROOM()                                      \
  if (sp == capacity) {                             \
    SAVE();                                         \
    if (!GrowStack()) FAIL("Value stack overflow"); \
    RELOAD();                                       \
  }
// The variable a GETVAR or SETVAR names, or null.
#define VARIABLE_OF(entry)                                                     \
  ((entry).global ? (entry).global : (entry).slot < frameCount ? frame + (entry).slot : nullptr)
#define RESOLVE_VAR()                                                           \
  do {                                                                          \
    uint32_t id = static_cast<uint32_t>(ip->operand);                           \
    var = FindVariable(id, frame, frameCount, globalTable, globalCount);        \
    if (!var) {                                                                 \
      if (id & kLocalBit) FAIL("Invalid local variable: %u", id & ~kLocalBit);  \
      FAIL("Invalid variable ID: %u", id);                                      \
    }                                                                           \
  } while (0)
#define PUSH_COPY(source)                  \
  do {                                     \
    ScriptValue& d = st[sp++];             \
    d.text = (source).text;                \
    d.number = (source).number;            \
    d.flags = (source).flags;              \
    if (d.text) ++d.text->refs;            \
  } while (0)
#define PUSH_NUMBER(x)                     \
  do {                                     \
    ScriptValue& d = st[sp++];             \
    d.number = (x);                        \
    d.flags = ScriptValue::kNumberOnly;    \
  } while (0)
#define DROP_TOP() st[--sp].Clear()
// Pops the top value into a variable.
#define MOVE_TOP_TO(target)          \
  do {                               \
    ScriptValue& v = st[--sp];       \
    ScriptValue* into = (target);    \
    into->Clear();                   \
    into->text = v.text;             \
    into->number = v.number;         \
    into->flags = v.flags;           \
    v.text = nullptr;                \
  } while (0)
#define UNARY(expr)                        \
  do {                                     \
    NEED(1);                               \
    ScriptValue& t = st[sp - 1];           \
    double x = t.ToNumber();               \
    t.SetNumber(expr);                     \
    NEXT();                                \
  } while (0)
// The end of a fused sequence whose handler has checked that the budget
// covers it: on to where it goes on, every instruction on the way counted.
#define SKIP()               \
  do {                       \
    left -= ip->skip;        \
    ip = ip->next;           \
    DISPATCH();              \
  } while (0)
// The truth of a fused sequence of `length` instructions ending in JF or JT
// (`detail` says which: 1 for JT).
#define BRANCH_ON(truth, length)                \
  do {                                          \
    if ((truth) != (ip->detail != 0)) SKIP();   \
    left -= (length) - 1;                       \
    ip += (length) - 1;                         \
    TAKE_JUMP();                                \
  } while (0)
#define CONSTANT_AT(operand)                                                   \
  (static_cast<uint32_t>(operand) < constantCount ? constantTable + (operand) \
                                                  : nullptr)
// The Arith opcodes: the plain handler and the fused sequences it starts or
// ends. A fused sequence falls back to its first instruction's plain handler
// (op_GetVar, op_Push or the opcode's own), which reports any error where it
// belongs. The Var shapes push two values on the plain path: they want the
// same room.
#define VAR_SHAPE(label, Name, length, RIGHT, Result, Work, FINISH)         \
  label : {                                                                \
    if (left < ip->skip || capacity - sp < 2) goto op_GetVar;              \
    ScriptValue* x = VARIABLE_OF(ip[0]);                             \
    ScriptValue* y = RIGHT;                                                \
    Result r;                                                              \
    if (!x || !y || !Work<kOp##Name>(*x, *y, r)) goto op_GetVar;           \
    FINISH(length);                                                        \
  }
#define FINISH_PUSH(length) \
  PUSH_NUMBER(r);           \
  SKIP()
#define FINISH_STORE(length)                         \
  ScriptValue* u = VARIABLE_OF(ip[3]);       \
  if (!u) goto op_GetVar;                            \
  u->SetNumber(r);                                   \
  SKIP()
#define FINISH_BRANCH(length) BRANCH_ON(r, length)
// The RETURN, counted here, runs as itself.
#define FINISH_RETURN(length) \
  PUSH_NUMBER(r);             \
  left -= (length) - 1;       \
  ip += (length) - 1;         \
  goto op_Return
// The result is the last argument of a direct call, which runs next, counted here.
#define FINISH_CALL(length) \
  PUSH_NUMBER(r);           \
  left -= (length) - 1;     \
  ip += (length) - 1;       \
  goto call_direct
#define TOP_SHAPE(label, Name, first, RIGHT, Result, Work, FINISH)        \
  label : {                                                               \
    if (left < ip->skip || sp == 0 || sp == capacity) goto first;         \
    ScriptValue* y = RIGHT;                                               \
    ScriptValue& a = st[sp - 1];                                          \
    Result r;                                                             \
    if (!y || !Work<kOp##Name>(a, *y, r)) goto first;                     \
    FINISH(first);                                                        \
  }
#define FINISH_TOP(first) \
  a.SetNumber(r);         \
  SKIP()
#define FINISH_TOP_STORE(first)        \
  ScriptValue* u = VARIABLE_OF(ip[2]); \
  if (!u) goto first;                  \
  DROP_TOP();                          \
  u->SetNumber(r);                     \
  SKIP()
#define FINISH_TOP_BRANCH(first) \
  DROP_TOP();                    \
  BRANCH_ON(r, 3)
#define ARITH_HANDLERS_Other(Name)
#define ARITH_HANDLERS_Arith(Name)                                                        \
  op_##Name : {                                                                           \
    NEED(2);                                                                              \
    ScriptValue& a = st[sp - 2];                                                          \
    double r;                                                                             \
    if (!Arith<kOp##Name>(a, st[sp - 1], r)) FAIL("%s", ArithError(kOp##Name));           \
    DROP_TOP();                                                                           \
    a.SetNumber(r);                                                                       \
    NEXT();                                                                               \
  }                                                                                       \
  branch_##Name : {                                                                       \
    if (left < ip->skip || sp < 2) goto op_##Name;                                        \
    bool r;                                                                               \
    if (!Truth<kOp##Name>(st[sp - 2], st[sp - 1], r)) goto op_##Name;                     \
    DROP_TOP();                                                                           \
    DROP_TOP();                                                                           \
    BRANCH_ON(r, 2);                                                                      \
  }                                                                                       \
  return_##Name : {                                                                       \
    if (left < 1 || sp < 2) goto op_##Name;                                               \
    ScriptValue& a = st[sp - 2];                                                          \
    double r;                                                                             \
    if (!Arith<kOp##Name>(a, st[sp - 1], r)) goto op_##Name;                              \
    DROP_TOP();                                                                           \
    a.SetNumber(r);                                                                       \
    --left;                                                                               \
    ++ip;                                                                                 \
    goto op_Return;                                                                       \
  }                                                                                       \
  store_##Name : {                                                                        \
    if (left < ip->skip || sp < 2) goto op_##Name;                                        \
    ScriptValue* u = VARIABLE_OF(ip[1]);                                                  \
    double r;                                                                             \
    if (!u || !Arith<kOp##Name>(st[sp - 2], st[sp - 1], r)) goto op_##Name;               \
    DROP_TOP();                                                                           \
    DROP_TOP();                                                                           \
    u->SetNumber(r);                                                                      \
    SKIP();                                                                               \
  }                                                                                       \
  step_branch_##Name : {                                                                  \
    const Threaded* test = ip->next;                                                      \
    if (left < ip->skip + 1 + test->skip || capacity - sp < 2) goto step_variable;        \
    ScriptValue* v = VARIABLE_OF(ip[0]);                                                  \
    ScriptValue* c = CONSTANT_AT(test[1].operand);                                        \
    if (!v || !c) goto step_variable;                                                     \
    v->SetNumber(v->ToNumber() + ip->detail);                                             \
    /* the step done, the test's first instruction dispatched */                          \
    left -= ip->skip + 1;                                                                 \
    ip = test;                                                                            \
    bool r;                                                                               \
    if (!Truth<kOp##Name>(*v, *c, r)) goto op_GetVar;                                     \
    BRANCH_ON(r, 4);                                                                      \
  }                                                                                       \
  VAR_SHAPE(var_constant_##Name, Name, 3, CONSTANT_AT(ip[1].operand), double, Arith, FINISH_PUSH)        \
  VAR_SHAPE(var_variable_##Name, Name, 3, VARIABLE_OF(ip[1]), double, Arith, FINISH_PUSH)        \
  VAR_SHAPE(var_constant_store_##Name, Name, 5, CONSTANT_AT(ip[1].operand), double, Arith, FINISH_STORE) \
  VAR_SHAPE(var_variable_store_##Name, Name, 5, VARIABLE_OF(ip[1]), double, Arith, FINISH_STORE) \
  VAR_SHAPE(var_constant_branch_##Name, Name, 4, CONSTANT_AT(ip[1].operand), bool, Truth, FINISH_BRANCH) \
  VAR_SHAPE(var_constant_return_##Name, Name, 4, CONSTANT_AT(ip[1].operand), double, Arith, FINISH_RETURN) \
  VAR_SHAPE(var_variable_return_##Name, Name, 4, VARIABLE_OF(ip[1]), double, Arith, FINISH_RETURN) \
  VAR_SHAPE(var_constant_call_##Name, Name, 4, CONSTANT_AT(ip[1].operand), double, Arith, FINISH_CALL) \
  VAR_SHAPE(var_variable_call_##Name, Name, 4, VARIABLE_OF(ip[1]), double, Arith, FINISH_CALL) \
  VAR_SHAPE(var_variable_branch_##Name, Name, 4, VARIABLE_OF(ip[1]), bool, Truth, FINISH_BRANCH) \
  TOP_SHAPE(top_constant_##Name, Name, op_Push, CONSTANT_AT(ip->operand), double, Arith, FINISH_TOP) \
  TOP_SHAPE(top_variable_##Name, Name, op_GetVar, VARIABLE_OF(ip[0]), double, Arith, FINISH_TOP) \
  TOP_SHAPE(top_constant_store_##Name, Name, op_Push, CONSTANT_AT(ip->operand), double, Arith, FINISH_TOP_STORE) \
  TOP_SHAPE(top_variable_store_##Name, Name, op_GetVar, VARIABLE_OF(ip[0]), double, Arith, FINISH_TOP_STORE) \
  TOP_SHAPE(top_constant_branch_##Name, Name, op_Push, CONSTANT_AT(ip->operand), bool, Truth, FINISH_TOP_BRANCH) \
  TOP_SHAPE(top_variable_branch_##Name, Name, op_GetVar, VARIABLE_OF(ip[0]), bool, Truth, FINISH_TOP_BRANCH)
#define ARITH_HANDLERS(Name, NAME, kind, form) ARITH_HANDLERS_##form(Name)

  RELOAD();
  DISPATCH();

op_end:
  SAVE();
  RuntimeError(0, "Reached end of VM code without hitting OP_DONE");
  result = RunResult::Stopped;
  goto leave;

op_bad:
  FAIL("Unrecognized opcode");

op_Noop:
  NEXT();

op_Push:
  if (static_cast<uint32_t>(ip->operand) >= constantCount) FAIL("Invalid constant: %d", ip->operand);
  ROOM();
  PUSH_COPY(constantTable[ip->operand]);
  NEXT();

op_Pop:
  if (sp > 0) DROP_TOP();
  NEXT();

op_Dup:
  NEED(1);
  ROOM();
  {
    const ScriptValue& source = st[sp - 1];
    PUSH_COPY(source);
  }
  NEXT();

op_Not:
  UNARY(x == 0 ? 1.0 : 0.0);
op_Pos:
  UNARY(std::fabs(x));
op_Neg:
  UNARY(-x);
op_Comp:
  UNARY(static_cast<double>(~ScriptValue::Truncate(x)));
op_Inc:
  UNARY(x + 1);
op_Dec:
  UNARY(x - 1);

  SCRIPT_OPCODES(ARITH_HANDLERS)

op_Cat: {
  NEED(2);
  ScriptValue& a = st[sp - 2];
  ScriptValue& b = st[sp - 1];
  // A number on either side is written straight into the result.
  char leftDigits[ScriptValue::kNumberTextSize];
  char rightDigits[ScriptValue::kNumberTextSize];
  std::string_view leftText, rightText;
  if (a.flags & ScriptValue::kHasText)
    leftText = a.text ? a.text->View() : std::string_view();
  else
    leftText = std::string_view(leftDigits, ScriptValue::FormatNumber(a.number, leftDigits));
  if (b.flags & ScriptValue::kHasText)
    rightText = b.text ? b.text->View() : std::string_view();
  else
    rightText = std::string_view(rightDigits, ScriptValue::FormatNumber(b.number, rightDigits));
  size_t length = leftText.size() + rightText.size();
  if (length > kMaxTextLength) FAIL("Text too long (max is %u chars)", kMaxTextLength);

  // s = s . x: when the next instruction stores the result back into the
  // variable the left side came from, and this slice runs it too, the variable
  // lets go of the text first so that it grows in place. Both instructions
  // still count.
  bool storesBack = false;
  if (a.text && a.text->refs == 2 && left > 0 &&
      (ip[1].handler == &&op_SetVar || ip[1].handler == &&set_var_pop)) {
    ScriptValue* target = VARIABLE_OF(ip[1]);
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

op_Call: {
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
  RELOAD_CALLS();
  GO_TO(pc);
}

// CALL of a function that starts by taking its arguments (see Thread): they
// move from the stack into the new frame, its other slots are made blank, and
// the run goes on past the instructions that would have taken them. From a
// push run (push_call) the last arguments are copied from their variables and
// constants into the frame without touching the stack. Anything unusual (a
// table to grow, a limit reached, a changed function) runs plainly.
call_direct:
  call = ip;
  goto enter_direct;
push_call:
  call = ip + ip->length;
enter_direct: {
  uint32_t operand = static_cast<uint32_t>(call->operand);
  uint32_t argCount = operand >> 16;
  uint32_t copied = static_cast<uint32_t>(ip->length);  // 0 from call_direct
  uint32_t moved = argCount - copied;
  const FunctionEntry& function = functions[operand & 0xFFFF];
  uint32_t count = static_cast<uint32_t>(function.localCount);
  const ScriptValue* sources[kMaxRun];
  bool ok = left >= ip->skip && function.entryLabel == call->detail && sp >= moved && count >= argCount &&
            slotRoom - slotsUsed >= count && depth < callRoom && capacity - sp >= copied;
  uint32_t constants = static_cast<uint32_t>(ip->detail);
  for (uint32_t j = 0; ok && j < copied; ++j) {
    sources[j] = (constants >> j) & 1 ? CONSTANT_AT(ip[j].operand) : VARIABLE_OF(ip[j]);
    ok = sources[j] != nullptr;
  }
  if (!ok) {
    if (call == ip) goto op_Call;
    if (constants & 1) goto op_Push;
    goto op_GetVar;
  }
  ScriptValue* slots = slotTable + slotsUsed;
  ScriptValue* arguments = st + (sp - moved);
  for (uint32_t k = 0; k < moved; ++k) {
    slots[k].text = arguments[k].text;
    slots[k].number = arguments[k].number;
    slots[k].flags = arguments[k].flags;
    arguments[k].text = nullptr;
  }
  for (uint32_t j = 0; j < copied; ++j) {
    ScriptValue& d = slots[moved + j];
    d.text = sources[j]->text;
    d.number = sources[j]->number;
    d.flags = sources[j]->flags;
    if (d.text) ++d.text->refs;
  }
  for (uint32_t k = argCount; k < count; ++k) {
    slots[k].number = 0;
    slots[k].flags = ScriptValue::kBlankFlags;
  }
  sp -= moved;
  callTable[depth++] = {static_cast<int>(call - base) + 1, slotsUsed, count, frameCount};
  slotsUsed += count;
  frame = slots;
  frameCount = count;
  SKIP();
}

op_Return: {
  if (depth == 0) FAIL("Callstack is empty!");
  const CallRecord& record = callTable[--depth];
  for (uint32_t i = 0; i < record.localCount; ++i) frame[i].Clear();
  slotsUsed = record.frameBase;
  // Back to the caller's frame (at top level: none, an empty one)
  frameCount = record.callerCount;
  frame = slotTable + (record.frameBase - record.callerCount);
  uint32_t target = static_cast<uint32_t>(record.returnPc);
  ip = base + (target <= codeSize ? target : codeSize);
  DISPATCH();
}

// GETVAR v, RETURN (return v;): the copy pushed, then the RETURN itself.
return_variable: {
  if (left < 1 || sp == capacity) goto op_GetVar;
  ScriptValue* v = VARIABLE_OF(ip[0]);
  if (!v) goto op_GetVar;
  PUSH_COPY(*v);
  --left;
  ++ip;
  goto op_Return;
}

op_SetVar:
  NEED(1);
  RESOLVE_VAR();
  *var = st[sp - 1];
  NEXT();

// SETVAR then POP (every assignment statement): the value moves.
set_var_pop:
  if (left < ip->skip) goto op_SetVar;
  NEED(1);
  RESOLVE_VAR();
  MOVE_TOP_TO(var);
  SKIP();

// SETVAR v, POP repeated (a function's first instructions take its arguments
// into their slots): the values move, the last pushed first.
set_vars_pop: {
  uint32_t count = static_cast<uint32_t>(ip->detail);
  if (left < ip->skip || sp < count) goto op_SetVar;
  ScriptValue* targets[kMaxRun];
  for (uint32_t j = 0; j < count; ++j)
    if (!(targets[j] = VARIABLE_OF(ip[2 * j]))) goto op_SetVar;
  for (uint32_t j = 0; j < count; ++j) MOVE_TOP_TO(targets[j]);
  SKIP();
}

// GETVAR and PUSH in a row: copies pushed in order.
push_run_from_variable:
  var = nullptr;  // the plain path for the first: GETVAR
  goto push_run;
push_run_from_constant:
  var = constantTable;  // the plain path for the first: PUSH
push_run: {
  int length = ip->length;
  uint32_t constants = static_cast<uint32_t>(ip->detail);
  const ScriptValue* sources[kMaxRun];
  bool ok = left >= ip->skip && capacity - sp >= static_cast<uint32_t>(length);
  for (int j = 0; ok && j < length; ++j) {
    sources[j] = (constants >> j) & 1 ? CONSTANT_AT(ip[j].operand) : VARIABLE_OF(ip[j]);
    ok = sources[j] != nullptr;
  }
  if (!ok) {
    if (var) goto op_Push;
    goto op_GetVar;
  }
  for (int j = 0; j < length; ++j) PUSH_COPY(*sources[j]);
  SKIP();
}

// An expression of pushes and number operations, stored (see Thread): the
// plain path for the first instruction when anything in it would fail or the
// stack has not the room the plain path would use.
expression_from_variable:
  var = nullptr;  // the plain path for the first: GETVAR
  goto expression;
expression_from_constant:
  var = constantTable;  // the plain path for the first: PUSH
expression: {
  const Expression& e = expressions[static_cast<uint32_t>(ip->detail)];
  ScriptValue* u = VARIABLE_OF(ip[ip->length - 2]);
  double r;
  if (left < ip->skip || capacity - sp < e.depth || !u ||
      !(e.integer ? Evaluate<int32_t> : Evaluate<double>)(expressionSteps.data() + e.first,
                                                          expressionSteps.data() + e.first + e.count, frame,
                                                          frameCount, r)) {
    if (var) goto op_Push;
    goto op_GetVar;
  }
  u->SetNumber(r);
  SKIP();
}

// PUSH c, SETVAR v, POP: v := c.
set_constant: {
  if (left < ip->skip || sp == capacity) goto op_Push;
  ScriptValue* c = CONSTANT_AT(ip->operand);
  ScriptValue* v = VARIABLE_OF(ip[1]);
  if (!c || !v) goto op_Push;
  *v = *c;
  SKIP();
}

// v++, v--, ++v and --v as statements: v := v + 1 (or - 1) in place. The plain
// path pushes up to two values.
step_variable: {
  if (left < ip->skip || capacity - sp < 2) goto op_GetVar;
  ScriptValue* v = VARIABLE_OF(ip[0]);
  if (!v) goto op_GetVar;
  v->SetNumber(v->ToNumber() + ip->detail);
  SKIP();
}

op_GetVar:
  RESOLVE_VAR();
  ROOM();
  PUSH_COPY(*var);
  NEXT();

op_Jmp:
  TAKE_JUMP();

op_Jt:
  NEED(1);
  {
    double v = st[sp - 1].ToNumber();
    DROP_TOP();
    if (v != 0) TAKE_JUMP();  // a NaN counts as true
  }
  NEXT();

op_Jf:
  NEED(1);
  {
    double v = st[sp - 1].ToNumber();
    DROP_TOP();
    if (v == 0) TAKE_JUMP();
  }
  NEXT();

op_Done:
  ip = base + codeSize - 1;
  SAVE();
  result = RunResult::Stopped;
  goto leave;

budget_used:
  left = 0;
  SAVE();
  result = RunResult::BudgetUsed;

leave:
  instructionCount += static_cast<uint64_t>(budget - left);
  return result;

#undef FILL_PLAIN
#undef FILL_FUSED_Other
#undef FILL_FUSED_Arith
#undef FILL_FUSED
#undef RESTORE_FRAME
#undef RELOAD_CALLS
#undef RELOAD
#undef SAVE
#undef FAIL
#undef DISPATCH
#undef NEXT
#undef GO_TO
#undef JUMP_TO_LABEL
#undef TAKE_JUMP
#undef NEED
#undef ROOM
#undef VARIABLE_OF
#undef RESOLVE_VAR
#undef PUSH_COPY
#undef PUSH_NUMBER
#undef DROP_TOP
#undef MOVE_TOP_TO
#undef UNARY
#undef SKIP
#undef BRANCH_ON
#undef CONSTANT_AT
#undef VAR_SHAPE
#undef FINISH_PUSH
#undef FINISH_STORE
#undef FINISH_BRANCH
#undef FINISH_RETURN
#undef FINISH_CALL
#undef TOP_SHAPE
#undef FINISH_TOP
#undef FINISH_TOP_STORE
#undef FINISH_TOP_BRANCH
#undef ARITH_HANDLERS_Other
#undef ARITH_HANDLERS_Arith
#undef ARITH_HANDLERS
}
