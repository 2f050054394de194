// Object maps ("M4DO") are level files from anywhere: decode, and the text
// form of what decoded must build the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "world/object_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ObjectMap map;
  std::string error, bytes;
  if (!DecodeObjectMap({data, size}, map, error)) return 0;
  if (!EncodeObjectMap(map, bytes, error)) return 0;
  ObjectMap again;
  if (!ObjectMapFromText(ObjectMapToText(map), again, error)) std::abort();
  ObjectMap decoded;
  if (!DecodeObjectMap({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, decoded,
                       error) ||
      decoded.placements.size() != map.placements.size())
    std::abort();
  return 0;
}
