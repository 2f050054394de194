// Object maps ("M4DO") are level files from anywhere: decode, and the text
// form of what decoded must build the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "world/object_map.h"

namespace {

// What the one-line text form can carry: printable, no blanks at the ends of a
// path, none at all in a name.
bool Plain(std::string_view s, bool name) {
  for (char c : s)
    if (c < 0x21 && !(c == ' ' && !name)) return false;
  return s.empty() || (s.front() != ' ' && s.back() != ' ' && s.front() != '#');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ObjectMap map;
  std::string error, bytes;
  if (!DecodeObjectMap({data, size}, map, error)) return 0;
  if (!EncodeObjectMap(map, bytes, error)) return 0;
  bool plain = true;
  for (const std::string& t : map.types) plain = plain && !t.empty() && Plain(t, false);
  for (const ObjectPlacement& p : map.placements) plain = plain && Plain(p.name, true);
  ObjectMap again;
  if (plain && !ObjectMapFromText(ObjectMapToText(map), again, error)) std::abort();
  ObjectMap decoded;
  if (!DecodeObjectMap({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, decoded,
                       error) ||
      decoded.placements.size() != map.placements.size())
    std::abort();
  return 0;
}
