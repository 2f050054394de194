/*
 * Parses script text by recursive descent and hands stack-machine instructions to the ScriptEngine
 * in the same pass, with no syntax tree in between. CompileProgram calls Statement until the input
 * ends. Statements call down into Expression, and what an expression emits leaves one value on the
 * stack for the surrounding code to use or pop. Forward jumps go through engine labels that are
 * bound once the target is reached. The symbol table, scope depth and stacks of loop labels are
 * shared by the parsing methods, so entering and leaving a scope or loop must stay paired. An
 * error is thrown by Raise and ends the compilation in CompileProgram.
 */
#include "script/script_compiler.h"

#include <cstdarg>
#include <cstdio>

#include "script/script_engine.h"

namespace {

struct BinaryOperator {
  int token;
  int opcode;
};

// Lowest precedence first; a zero token ends a level early.
constexpr int kLevels = 11;
// The row number is the level Binary works at, from || at 0 to * / % at 10. Text joining with '.'
// is looser than + and the shifts but tighter than comparisons, so a . b + c groups as a . (b +
// c). As in C, & ^ | are looser than ==, so a & b == c groups as a & (b == c).
const BinaryOperator kOperators[kLevels][4] = {
    {{kTokLogOr, kOpLor}},
    {{kTokLogAnd, kOpLand}},
    {{'|', kOpOr}},
    {{'^', kOpXor}},
    {{'&', kOpAnd}},
    {{kTokEq, kOpEqual}, {kTokNe, kOpNe}},
    {{'<', kOpLt}, {'>', kOpGt}, {kTokLe, kOpLe}, {kTokGe, kOpGe}},
    {{'.', kOpCat}},
    {{kTokShl, kOpShl}, {kTokShr, kOpShr}},
    {{'+', kOpAdd}, {'-', kOpSub}},
    {{'*', kOpMul}, {'/', kOpDiv}, {'%', kOpMod}},
};

// Gives a compound assignment the opcode of its plain binary operator. Everything else, plain '='
// included, gives -1, which Assignment tests as negative.
int CompoundOpcode(int token) {
  switch (token) {
    case kTokAddAssign: return kOpAdd;
    case kTokSubAssign: return kOpSub;
    case kTokMulAssign: return kOpMul;
    case kTokDivAssign: return kOpDiv;
    case kTokModAssign: return kOpMod;
    case kTokCatAssign: return kOpCat;
    case kTokAndAssign: return kOpAnd;
    case kTokOrAssign: return kOpOr;
    case kTokXorAssign: return kOpXor;
    case kTokShlAssign: return kOpShl;
    case kTokShrAssign: return kOpShr;
    default: return -1;
  }
}

}  // namespace

// Counts one level of nesting for as long as a rule is being parsed.
class NestingGuard {
 public:
  // The parsing rules recurse on the native stack, so this limit bounds how deep a script can
  // drive them. Statement, Assignment and the prefix operators in Unary each take a guard, which
  // also covers blocks, parentheses and call arguments.
  NestingGuard(int& nesting, ScriptCompiler& compiler, int line) : nesting(nesting) {
    if (++nesting > ScriptCompiler::kMaxNesting)
      compiler.Raise(line, "Nesting too deep (max is %d levels)", ScriptCompiler::kMaxNesting);
  }
  ~NestingGuard() { --nesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  int& nesting;
};

// Enters the functions already in the engine as symbols, so scripts can call them without a
// prototype. The id is the index into the engine's function table that Call later puts in its
// operand. They are not pushed on the declared stack, so LeaveScope does not remove them.
ScriptCompiler::ScriptCompiler(ScriptEngine& engine, ScriptInput& input)
    : engine(engine), lexer(engine, *this, &input) {
  const auto& functions = engine.Functions();
  for (size_t i = 0; i < functions.size(); ++i) {
    Symbol& symbol = symbols[Intern(functions[i].name, ScriptHash(functions[i].name))];
    symbol.kind = SymbolKind::Function;
    symbol.scope = 0;
    symbol.id = static_cast<int>(i);
  }
}

// Returns the one symbol for a name, adding it at first sight. Different names can share a hash,
// so the text is compared as well. Symbols are only appended, which keeps earlier indices valid;
// identifier tokens carry such an index as their value.
int ScriptCompiler::Intern(std::string_view name, int32_t hash) {
  auto [first, last] = symbolsByHash.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (symbols[it->second].name == name) return it->second;
  Symbol symbol;
  symbol.name = std::string(name);
  symbol.hash = hash;
  symbols.push_back(std::move(symbol));
  int index = static_cast<int>(symbols.size()) - 1;
  symbolsByHash.emplace(hash, index);
  return index;
}

// Does not return: it stores the message in the engine and throws Abandon. Callers such as
// VariableId rely on that and have no path after it. A message longer than the buffer is cut short
// by vsnprintf.
void ScriptCompiler::Raise(int line, const char* format, ...) {
  char message[ScriptEngine::kPrintBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  engine.SetCompileError("Error, line " + std::to_string(line) + ": " + message);
  throw Abandon{};
}

bool ScriptCompiler::CompileProgram() {
  try {
    Advance();
    while (current.kind != kTokEnd) Statement();
    Emit(kOpDone);
    // Checked only at the end, because a prototype may be followed by its definition anywhere
    // later in the script.
    for (const FunctionEntry& f : engine.Functions())
      if (!f.defined) Raise(current.line, "Function '%s()' prototyped but not defined", f.name.c_str());
    return true;
  } catch (const Abandon&) {
    return false;
  }
}

// Keeps one token beyond the current one, which Assignment and Unary need to tell x = 1, x++ and
// x(...) from a plain x. The first call has to fetch both tokens.
void ScriptCompiler::Advance() {
  if (!haveLookahead) {
    current = lexer.NextToken();
    lookahead = lexer.NextToken();
    haveLookahead = true;
    return;
  }
  current = lookahead;
  lookahead = lexer.NextToken();
}

void ScriptCompiler::Expect(int kind) {
  if (current.kind != kind)
    Raise(current.line, "Expected '%s', got '%s'", TokenText(kind).c_str(),
          TokenText(current.kind).c_str());
  Advance();
}

// Takes the line explicitly for code emitted after its token has been consumed, such as a binary
// operator or a function's closing brace.
int ScriptCompiler::EmitAt(int line, int opcode, int operand) {
  return engine.Emit(opcode, line, operand);
}

// Ties the label to a fresh no-op, so there is an instruction to land on even when nothing else
// follows.
void ScriptCompiler::Bind(int label) { engine.SetLabel(label, Emit(kOpNoop)); }

// Records the current depth as the variable's scope, so it must run after the scope has been
// entered. The declared stack lets LeaveScope find it again.
void ScriptCompiler::Declare(int symbolIndex, int id) {
  Symbol& symbol = symbols[symbolIndex];
  symbol.kind = SymbolKind::Variable;
  symbol.scope = depth;
  symbol.id = id;
  declared.push_back(symbolIndex);
}

// Closes the scope opened by the caller's ++depth. With depth 2 and declared scopes 0, 1, 2, 2,
// the last two become undeclared and depth drops to 1. The symbols stay in the table, so their
// names can be declared again.
void ScriptCompiler::LeaveScope() {
  // Declarations are stacked in scope order, so the ones of this scope and
  // deeper are on top.
  while (!declared.empty() && symbols[declared.back()].scope >= depth) {
    Symbol& symbol = symbols[declared.back()];
    symbol.kind = SymbolKind::Undeclared;
    symbol.scope = 0;
    symbol.id = 0;
    declared.pop_back();
  }
  --depth;
}

int ScriptCompiler::VariableId(const Symbol& symbol) {
  if (symbol.kind == SymbolKind::Variable) return symbol.id;
  if (symbol.kind == SymbolKind::Undeclared)
    Raise(current.line, "Undeclared identifier '%s'", symbol.name.c_str());
  Raise(current.line, "Not a variable: '%s'", symbol.name.c_str());
}

// Allocates from the function's local counter inside a body and as a global elsewhere. Parameters
// cannot use it, because inFunction is still false while they are parsed.
int ScriptCompiler::AllocateVariable(int symbolIndex) {
  int id = engine.AllocateVariable(inFunction ? &localCounter : nullptr, symbols[symbolIndex].name);
  if (id == -1) Raise(current.line, "Ran out of variables!");
  return id;
}

int ScriptCompiler::AddFunction(const std::string& name, int paramCount, int entryLabel,
                                bool defined) {
  int index = engine.AddScriptFunction(name, paramCount, entryLabel, defined);
  if (index < 0)
    Raise(current.line, "Can't add '%s()' - Reached %u-function limit", name.c_str(),
          static_cast<unsigned>(ScriptEngine::kMaxFunctions));
  return index;
}

// ---------------------------------------------------------------- statements

void ScriptCompiler::Statement() {
  NestingGuard guard(nesting, *this, current.line);
  switch (current.kind) {
    case ';':
      Advance();
      return;
    case '{':
      Block();
      return;
    case kTokIf:
      IfStatement();
      return;
    case kTokWhile:
      WhileStatement();
      return;
    case kTokDo:
      DoStatement();
      return;
    case kTokFor:
      ForStatement();
      return;
    case kTokBreak:
      JumpStatement(breakLabels, "Illegal break");
      return;
    case kTokContinue:
      JumpStatement(continueLabels, "Illegal continue");
      return;
    case kTokFunction:
      FunctionDefinition();
      return;
    case kTokReturn:
      ReturnStatement();
      return;
    case kTokVar:
      VarStatement();
      return;
    case kTokPrototype:
      PrototypeStatement();
      return;
    case kTokExit:
      Emit(kOpDone);
      Expect(kTokExit);
      Expect(';');
      return;
    default:
      Expression();
      // An expression leaves one value behind; as a statement nobody uses it, and without the pop
      // the stack would grow each time it runs.
      Emit(kOpPop);
      Expect(';');
  }
}

int ScriptCompiler::Block() {
  Expect('{');
  ++depth;
  while (current.kind != '}') {
    Statement();
    // Reports a missing closing brace here; otherwise the next Statement would complain about a
    // missing expression.
    if (current.kind == kTokEnd) Raise(current.line, "Unexpected end of script");
  }
  LeaveScope();
  int closing = current.line;
  Expect('}');
  return closing;
}

void ScriptCompiler::IfStatement() {
  int elseLabel = engine.NewLabel();
  int endLabel = engine.NewLabel();
  Expect(kTokIf);
  Expect('(');
  Expression();
  Expect(')');
  // No pop follows on either path, so the conditional jump itself has to take the condition off
  // the stack. The loops count on the same.
  Emit(kOpJf, elseLabel);
  ++depth;
  Statement();
  LeaveScope();
  Emit(kOpJmp, endLabel);
  Bind(elseLabel);
  // The else branch opens no scope of its own.
  if (current.kind == kTokElse) {
    Expect(kTokElse);
    Statement();
  }
  Bind(endLabel);
}

void ScriptCompiler::WhileStatement() {
  int topLabel = engine.NewLabel();
  int endLabel = engine.NewLabel();
  // The innermost loop is on top of both label stacks, so break and continue in a nested loop
  // reach that loop. They are popped again once the loop is complete.
  breakLabels.push_back(endLabel);
  continueLabels.push_back(topLabel);
  Expect(kTokWhile);
  Expect('(');
  // Bound before the condition, so both the end of the body and continue test it again.
  Bind(topLabel);
  Expression();
  Expect(')');
  Emit(kOpJf, endLabel);
  ++depth;
  Statement();
  LeaveScope();
  Emit(kOpJmp, topLabel);
  Bind(endLabel);
  breakLabels.pop_back();
  continueLabels.pop_back();
}

void ScriptCompiler::DoStatement() {
  int topLabel = engine.NewLabel();
  int continueLabel = engine.NewLabel();
  int breakLabel = engine.NewLabel();
  breakLabels.push_back(breakLabel);
  continueLabels.push_back(continueLabel);
  Expect(kTokDo);
  Bind(topLabel);
  ++depth;
  Statement();
  // The body's scope closes before the condition is parsed, so the condition cannot name variables
  // declared in the body.
  LeaveScope();
  Expect(kTokWhile);
  Expect('(');
  // A continue lands on the condition, not the top of the body, so the test still runs.
  Bind(continueLabel);
  Expression();
  Expect(')');
  Expect(';');
  Emit(kOpJt, topLabel);
  Bind(breakLabel);
  breakLabels.pop_back();
  continueLabels.pop_back();
}

// The increment is read before the body but must run after it, so the code is laid out in source
// order and joined by jumps: initialiser, condition, jump to body, increment, jump to condition,
// body, jump to increment. For (i = 0; i < 2; ++i) the body runs with 0 and 1, and the test with 2
// jumps to the break label. Without a condition, only a jump out such as break ends the loop.
void ScriptCompiler::ForStatement() {
  int conditionLabel = engine.NewLabel();
  int incrementLabel = engine.NewLabel();
  int bodyLabel = engine.NewLabel();
  int continueLabel = engine.NewLabel();
  int breakLabel = engine.NewLabel();
  Expect(kTokFor);
  Expect('(');
  ++depth;  // the initialiser's declarations live as long as the loop
  // Parses a whole statement with its semicolon, so a lone ';' serves as an empty initialiser.
  Statement();
  Bind(conditionLabel);
  breakLabels.push_back(breakLabel);
  continueLabels.push_back(continueLabel);
  if (current.kind != ';') {
    Expression();
    Emit(kOpJf, breakLabel);
  }
  Expect(';');
  Emit(kOpJmp, bodyLabel);
  Bind(incrementLabel);
  while (current.kind != ')') {
    Expression();
    Emit(kOpPop);
    if (current.kind == ')') break;
    Expect(',');
  }
  Expect(')');
  Emit(kOpJmp, conditionLabel);
  Bind(bodyLabel);
  ++depth;
  Statement();
  LeaveScope();
  // The continue label is bound to this jump directly, so it needs no no-op of its own.
  engine.SetLabel(continueLabel, Emit(kOpJmp, incrementLabel));
  Bind(breakLabel);
  LeaveScope();
  breakLabels.pop_back();
  continueLabels.pop_back();
}

void ScriptCompiler::JumpStatement(std::vector<int>& targets, const char* illegal) {
  // Kept because the keyword is consumed before the jump is emitted or the error raised, and the
  // next token may be on another line.
  int line = current.line;
  Advance();
  Expect(';');
  if (targets.empty()) Raise(line, "%s", illegal);
  EmitAt(line, kOpJmp, targets.back());
}

void ScriptCompiler::ReturnStatement() {
  if (!inFunction) Raise(current.line, "Illegal return");
  Expect(kTokReturn);
  // A bare return still pushes a value, so that a call always yields one and can stand in an
  // expression.
  if (current.kind == ';')
    Emit(kOpPush, 0);
  else
    Expression();
  Emit(kOpReturn);
  Expect(';');
}

void ScriptCompiler::VarStatement() {
  Expect(kTokVar);
  for (;;) {
    if (current.kind != kTokIdentifier) Expect(kTokIdentifier);
    int symbolIndex = current.value;
    // A name has a single symbol and so a single live declaration: a local may not reuse the name
    // of a visible variable or function.
    if (symbols[symbolIndex].kind != SymbolKind::Undeclared)
      Raise(current.line, "'%s' already declared", symbols[symbolIndex].name.c_str());
    Expect(kTokIdentifier);
    // The initialiser comes before the declaration: it cannot see the name.
    if (current.kind == '=') {
      Expect('=');
      Expression();
    } else {
      Emit(kOpPush, 0);
    }
    int id = AllocateVariable(symbolIndex);
    Declare(symbolIndex, id);
    // Storing leaves the value on the stack, which lets assignments be chained; a declaration has
    // no use for it and pops it.
    Emit(kOpSetVar, id);
    Emit(kOpPop);
    if (current.kind != ',') break;
    Advance();
  }
  Expect(';');
}

// Parses a list up to, but not including, the closing parenthesis and returns its length. A
// prototype passes false: its names are checked but get no variables.
int ScriptCompiler::Parameters(bool declare) {
  int count = 0;
  while (current.kind != ')') {
    if (current.kind != kTokIdentifier) Raise(current.line, "Expected identifier");
    int symbolIndex = current.value;
    if (symbols[symbolIndex].kind != SymbolKind::Undeclared)
      Raise(current.line, "'%s' already declared", symbols[symbolIndex].name.c_str());
    if (declare) {
      int id = engine.AllocateVariable(&localCounter, symbols[symbolIndex].name);
      if (id == -1) Raise(current.line, "Ran out of variables!");
      Declare(symbolIndex, id);
    }
    Advance();
    ++count;
    if (current.kind == ')') break;
    Expect(',');
  }
  return count;
}

void ScriptCompiler::PrototypeStatement() {
  if (depth != 0) Raise(current.line, "Functions must have global scope");
  Expect(kTokPrototype);
  if (current.kind != kTokIdentifier) Expect(kTokIdentifier);
  int symbolIndex = current.value;
  if (symbols[symbolIndex].kind != SymbolKind::Undeclared)
    Raise(current.line, "'%s' already declared", symbols[symbolIndex].name.c_str());
  symbols[symbolIndex].kind = SymbolKind::Prototype;
  symbols[symbolIndex].scope = 0;
  Expect(kTokIdentifier);
  Expect('(');
  int count = Parameters(false);
  Expect(')');
  Expect(';');
  // No entry label exists yet, so 0 is passed; FunctionDefinition fills it in.
  symbols[symbolIndex].id = AddFunction(symbols[symbolIndex].name, count, 0, false);
}

void ScriptCompiler::FunctionDefinition() {
  if (depth != 0) Raise(current.line, "Functions must have global scope");
  int skipLabel = engine.NewLabel();
  int entryLabel = engine.NewLabel();
  // One counter is enough because functions cannot nest: the depth check above rejects a
  // definition inside another.
  localCounter = 0;
  ++depth;
  Expect(kTokFunction);
  if (current.kind != kTokIdentifier) Expect(kTokIdentifier);
  int symbolIndex = current.value;
  // Saved before the kind is overwritten, since it later decides between completing a prototype's
  // entry and adding a new one.
  SymbolKind kind = symbols[symbolIndex].kind;
  if (kind != SymbolKind::Undeclared && kind != SymbolKind::Prototype)
    Raise(current.line, "'%s' already declared", symbols[symbolIndex].name.c_str());
  // A function at once, so that its body may call itself.
  symbols[symbolIndex].kind = SymbolKind::Function;
  symbols[symbolIndex].scope = 0;
  Expect(kTokIdentifier);
  Expect('(');
  Emit(kOpJmp, skipLabel);  // top-level code flows around the body
  Bind(entryLabel);
  int count = Parameters(true);
  // The caller pushed the arguments first to last.
  for (int slot = count - 1; slot >= 0; --slot) {
    // The last argument is on top of the stack, so the slots are filled backwards: with two
    // parameters, slot 1 is stored and popped first, then slot 0. This relies on parameters taking
    // the first local slots in order.
    Emit(kOpSetVar, static_cast<int>(ScriptEngine::kLocalBit | static_cast<uint32_t>(slot)));
    Emit(kOpPop);
  }
  Expect(')');
  int index;
  if (kind == SymbolKind::Prototype) {
    index = symbols[symbolIndex].id;
    FunctionEntry& entry = engine.Function(index);
    entry.entryLabel = entryLabel;
    entry.defined = true;
    if (entry.paramCount != count)
      Raise(current.line, "Parameters for '%s()' definition don't match prototype",
            symbols[symbolIndex].name.c_str());
  } else {
    index = AddFunction(symbols[symbolIndex].name, count, entryLabel, true);
    // Must be set before the body is parsed, because a call to the function itself reads this id.
    symbols[symbolIndex].id = index;
  }
  inFunction = true;
  int closing = Block();
  inFunction = false;
  EmitAt(closing, kOpPush, 0);  // falling off the end returns the empty text
  EmitAt(closing, kOpReturn, 0);
  LeaveScope();
  Bind(skipLabel);
  // Taken after the body, when the counter includes both the parameters and the locals declared
  // inside it.
  engine.Function(index).localCount = localCounter;
  localCounter = 0;
}

// --------------------------------------------------------------- expressions

void ScriptCompiler::Expression() { Assignment(); }

// Decides by the token after the current one, so an assignment is recognised only at the start of
// an expression. The right side is parsed by a recursive call, so a = b = 1 stores into b first
// and then a.
void ScriptCompiler::Assignment() {
  NestingGuard guard(nesting, *this, current.line);
  int op = lookahead.kind;
  int compound = CompoundOpcode(op);
  if (op != '=' && compound < 0) {
    Binary(0);
    return;
  }
  if (current.kind != kTokIdentifier) Raise(current.line, "Expected identifier");
  int id = VariableId(symbols[current.value]);
  Advance();
  Advance();
  // The old value is pushed before the right side runs. With x at 2, x += (x = 5) adds 2 and 5 and
  // stores 7.
  if (compound >= 0) Emit(kOpGetVar, id);
  Assignment();
  if (compound >= 0) Emit(compound);
  Emit(kOpSetVar, id);
}

// Parses one precedence level: an operand from the next tighter level, then as many operators of
// this level as follow. The loop makes them group to the left, so 9 - 3 - 2 emits 9, 3, subtract,
// 2, subtract and gives 4.
void ScriptCompiler::Binary(int level) {
  if (level == kLevels) {
    Unary();
    return;
  }
  Binary(level + 1);
  for (;;) {
    int opcode = -1;
    for (const BinaryOperator& op : kOperators[level])
      if (op.token != 0 && op.token == current.kind) opcode = op.opcode;
    if (opcode < 0) return;
    int line = current.line;
    Advance();
    Binary(level + 1);
    // Both operands are already emitted at this point, for && and || too, so the right side runs
    // whatever the left one gives.
    EmitAt(line, opcode, 0);
  }
}

void ScriptCompiler::Unary() {
  switch (current.kind) {
    case '!':
    case '+':
    case '-':
    case '~': {
      NestingGuard guard(nesting, *this, current.line);
      int opcode = current.kind == '!' ? kOpNot
                   : current.kind == '+' ? kOpPos
                   : current.kind == '-' ? kOpNeg
                                         : kOpComp;
      Advance();
      Unary();
      Emit(opcode);
      return;
    }
    case kTokInc:
    case kTokDec: {
      int opcode = current.kind == kTokInc ? kOpInc : kOpDec;
      Advance();
      if (current.kind != kTokIdentifier) Raise(current.line, "Expected identifier");
      int id = VariableId(symbols[current.value]);
      Expect(kTokIdentifier);
      Emit(kOpGetVar, id);
      Emit(opcode);
      // The store leaves the new value on the stack as the result of the prefix form.
      Emit(kOpSetVar, id);
      return;
    }
    case kTokIdentifier: {
      if (lookahead.kind == kTokInc || lookahead.kind == kTokDec) {
        int id = VariableId(symbols[current.value]);
        int opcode = lookahead.kind == kTokInc ? kOpInc : kOpDec;
        Advance();
        Advance();
        Emit(kOpGetVar, id);
        // The copy keeps the old value as the result. With x at 5 the stack goes 5, then 5 5, then
        // 5 6; the store puts 6 in x and the pop leaves 5.
        Emit(kOpDup);
        Emit(opcode);
        Emit(kOpSetVar, id);
        Emit(kOpPop);
        return;
      }
      if (lookahead.kind == '(') {
        Call(current.value);
        return;
      }
      int id = VariableId(symbols[current.value]);
      Emit(kOpGetVar, id);
      Advance();
      return;
    }
    case kTokConstant:
      Emit(kOpPush, current.value);
      Advance();
      return;
    case '(':
      Advance();
      Expression();
      Expect(')');
      return;
    default:
      Raise(current.line, "Expected identifier, constant or '('");
  }
}

// Emits the arguments from first to last, leaving them on the stack for the callee, then checks
// their number against the function's entry. A prototype is enough for a call, since its entry
// already has the parameter count.
void ScriptCompiler::Call(int symbolIndex) {
  const Symbol& symbol = symbols[symbolIndex];
  if (symbol.kind != SymbolKind::Function && symbol.kind != SymbolKind::Prototype)
    Raise(current.line, "'%s' is not a function", symbol.name.c_str());
  int index = symbol.id;
  Advance();
  Expect('(');
  int count = 0;
  while (current.kind != ')') {
    Expression();
    ++count;
    if (current.kind == ')') break;
    Expect(',');
  }
  Expect(')');
  const FunctionEntry& entry = engine.Functions()[index];
  bool fits = entry.paramCheck == ParamCheck::Exactly   ? count == entry.paramCount
              : entry.paramCheck == ParamCheck::AtLeast ? count >= entry.paramCount
                                                        : count <= entry.paramCount;
  // The operand's upper half holds the count.
  if (!fits || count > 0xFFFF)
    Raise(current.line, "'%s()' doesn't take %d parameters", entry.name.c_str(), count);
  // Packs the argument count above the function index: two arguments to function 3 give 0x20003. A
  // count of 65536 would be shifted out entirely, hence the limit above.
  Emit(kOpCall, static_cast<int>((static_cast<uint32_t>(count) << 16) |
                                 (static_cast<uint32_t>(index) & 0xFFFF)));
}
