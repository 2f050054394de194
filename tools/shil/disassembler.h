// The listing `shil disasm` prints.
#pragma once

#include <string>

class ScriptEngine;

std::string Disassemble(const ScriptEngine& engine);
