// Animation list files (".3da"): four lines per keyframe.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "entities/animated_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const AnimationListRecord& r : ReadAnimationList(text)) ParseDurationLine(r.name);
  return 0;
}
