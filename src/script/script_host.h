// What a program supplies to embed the script language: where the source comes
// from, where messages go, and the native functions and wait conditions that
// scripts call into.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

class ScriptEngine;

// The source of a script, one character at a time.
class ScriptInput {
 public:
  virtual ~ScriptInput() = default;
  // 0..255, or -1 at the end.
  virtual int ReadChar() = 0;
};

// Receives every message the engine prints (compile and run-time errors, each
// ending in "\r\n") and the text of the script function Print.
class ScriptOutput {
 public:
  virtual ~ScriptOutput() = default;
  virtual int Print(std::string_view text) = 0;
};

// Finds its arguments on the engine's value stack, the last one on top; pops
// exactly `argCount` values and pushes exactly one result. False stops the
// script with a run-time error.
using NativeFunction = bool (*)(ScriptEngine& engine, int argCount, void* userData);

// Asked before every instruction while installed: true lets the script go on.
// Called once with `cancel` true when the engine is reset or destroyed while
// the condition is installed, so that it can release `data`.
using WaitCondition = bool (*)(ScriptEngine& engine, void* data, bool cancel);

// A script read from an open file, which it closes.
class ScriptFileInput : public ScriptInput {
 public:
  explicit ScriptFileInput(std::FILE* file) : file(file) {}
  ~ScriptFileInput() override {
    if (file) std::fclose(file);
  }
  ScriptFileInput(const ScriptFileInput&) = delete;
  ScriptFileInput& operator=(const ScriptFileInput&) = delete;

  int ReadChar() override {
    int c = file ? std::fgetc(file) : EOF;
    return c == EOF ? -1 : c;
  }

 private:
  std::FILE* file;
};

// A script held in memory (console lines, tests).
class ScriptTextInput : public ScriptInput {
 public:
  explicit ScriptTextInput(std::string text) : text(std::move(text)) {}
  int ReadChar() override {
    return next < text.size() ? static_cast<unsigned char>(text[next++]) : -1;
  }

 private:
  std::string text;
  size_t next = 0;
};
