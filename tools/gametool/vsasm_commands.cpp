// gametool vsasm: assembles a vertex shader file as the game does and prints
// the GLSL the OpenGL back end runs, or the assembler's errors.
#include <cstdio>

#include "command.h"
#include "render/vs_assembler.h"

namespace {

int Vsasm(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: gametool vsasm FILE\n");
    return 1;
  }
  VsProgram program;
  std::string errors;
  if (!AssembleVertexShaderFromFile(args[0], program, errors)) {
    std::fprintf(stderr, "%s\n", errors.c_str());
    return 1;
  }
  std::fputs(program.glsl.c_str(), stdout);
  return 0;
}

Command vsasm{"vsasm", "FILE   print the GLSL of a vertex shader file, or its errors", Vsasm};

}  // namespace
