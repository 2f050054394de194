// Vertex-shader assembler: any text either assembles or gives errors; what
// assembles runs once through the interpreter on zero inputs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "render/vs_assembler.h"
#include "support/vs_interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  VsProgram program;
  std::string errors;
  if (AssembleVertexShader(text, program, errors)) {
    static const Vec4 kInputs[kVsInputCount] = {};
    static const Vec4 kConstants[kVsConstantCount] = {};
    VsOutputs out = RunVertexShader(program, kInputs, kConstants);
    // Saturated outputs stay in 0..1 (or NaN, which an arbitrary program may make).
    if (program.glsl.empty() || out.oFog > 1.0f || out.oD0.x < 0.0f) __builtin_trap();
  } else if (errors.empty() || !program.instructions.empty()) {
    __builtin_trap();
  }
  return 0;
}
