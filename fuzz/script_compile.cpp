// Compiles arbitrary source and runs what compiled for a bounded number of
// instructions: neither may crash, read out of bounds or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/script_manager.h"

namespace {

class NullOwner : public ScriptOwner {
 public:
  void AddLine(std::string_view) override {}
  void SetShowInput(bool) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NullOwner owner;
  GameScript script(&owner);
  script.RegisterFunctions({});
  ScriptTextInput input(std::string(reinterpret_cast<const char*>(data), size));
  script.Compile(input);
  for (int slice = 0; slice < 100; ++slice)
    if (script.Run(1000) != RunResult::BudgetUsed) break;
  // A call by name after the run exercises the reset path.
  script.Push(ScriptValue::FromNumber(1));
  if (script.CallFunction("f", 1)) script.Run(1000);
  return 0;
}
