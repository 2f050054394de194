// ScriptCompiler: one pass of recursive descent that emits code the moment it
// recognises a construct; no syntax tree. One compiler lives for one compile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/script_lexer.h"

class ScriptEngine;
class ScriptInput;

enum class SymbolKind : int { Undeclared = 0, Variable = 1, Function = 2, Prototype = 3 };

struct Symbol {
  std::string name;  // lower case
  int32_t hash = 0;
  SymbolKind kind = SymbolKind::Undeclared;
  int scope = 0;
  int id = 0;  // variable id, or index in the function table
};

class ScriptCompiler {
 public:
  // Blocks, parentheses and unary operators nest at most this deep, so that
  // hostile source cannot exhaust the native stack.
  static constexpr int kMaxNesting = 200;

  ScriptCompiler(ScriptEngine& engine, ScriptInput& input);

  // The whole program; false after an error, whose text the engine holds.
  bool CompileProgram();

  // The symbol of a lower-case name, added as Undeclared when new (the lexer).
  int Intern(std::string_view name, int32_t hash);
  // Stores "Error, line %d: %s" in the engine and abandons the compilation.
  [[noreturn]] void Raise(int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

 private:
  struct Abandon {};

  void Advance();
  void Expect(int kind);
  int Emit(int opcode, int operand = 0) { return EmitAt(current.line, opcode, operand); }
  int EmitAt(int line, int opcode, int operand);
  void Bind(int label);
  void Declare(int symbolIndex, int id);
  void LeaveScope();
  int VariableId(const Symbol& symbol);
  int AllocateVariable(int symbolIndex);

  void Statement();
  // The line of its closing brace.
  int Block();
  void IfStatement();
  void WhileStatement();
  void DoStatement();
  void ForStatement();
  void JumpStatement(std::vector<int>& targets, const char* illegal);
  void ReturnStatement();
  void VarStatement();
  void PrototypeStatement();
  void FunctionDefinition();
  int Parameters(bool declare);
  int AddFunction(const std::string& name, int paramCount, int entryLabel, bool defined);

  void Expression();
  void Assignment();
  void Binary(int level);
  void Unary();
  void Call(int symbolIndex);

  ScriptEngine& engine;
  ScriptLexer lexer;
  Token current;
  Token lookahead;
  bool haveLookahead = false;
  int depth = 0;
  bool inFunction = false;
  int localCounter = 0;
  int nesting = 0;
  std::vector<int> breakLabels;
  std::vector<int> continueLabels;
  std::vector<Symbol> symbols;
  // Symbol indices by hash; equal hashes are confirmed by the names.
  std::unordered_multimap<int32_t, int> symbolsByHash;
  // Variables in declaration order, for leaving scopes.
  std::vector<int> declared;
};
