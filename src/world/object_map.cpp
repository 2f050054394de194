/*
 * Converts an object map between its binary file, the ObjectMap structure and a line-based text.
 * Each converter that can fail builds its result locally and moves it to the caller at the end, so
 * a failure returns false with a message and leaves the caller's old contents alone. Placements
 * name a type by its position in the type list, so the order of the types must survive every
 * conversion, and the index is checked on reading and on encoding.
 */
#include "world/object_map.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "files/paths.h"

namespace {

// Lowest byte first, put together byte by byte, so neither alignment nor the host's byte order
// matters: 00 01 00 00 reads as 256.
int32_t ReadInt32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                              uint32_t(p[3]) << 24);
}

float ReadFloat(const uint8_t* p) {
  uint32_t bits = static_cast<uint32_t>(ReadInt32(p));
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

void PutInt32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutFloat(std::string& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutInt32(out, bits);
}

// Takes the word off the front of s, so repeated calls walk along a line; an empty result means
// nothing is left. Counting the carriage return as a blank lets lines with Windows endings parse.
std::string_view NextWord(std::string_view& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) {
    s = {};
    return {};
  }
  s.remove_prefix(b);
  size_t e = s.find_first_of(" \t\r");
  std::string_view w = s.substr(0, e);
  s.remove_prefix(e == std::string_view::npos ? s.size() : e);
  return w;
}

// Blanks inside the text stay, unlike with NextWord, so a type path may contain spaces.
std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

template <typename T>
bool ParseNumber(std::string_view w, T& out) {
  // The whole word must be used up: "12" passes, "12x" and an empty word fail.
  auto r = std::from_chars(w.data(), w.data() + w.size(), out);
  return r.ec == std::errc() && r.ptr == w.data() + w.size();
}

// The placement names one of the map's types.
bool TypeInRange(const ObjectMap& map, const ObjectPlacement& pl, std::string& error) {
  if (pl.type >= 0 && pl.type < static_cast<int>(map.types.size())) return true;
  error = "placement names type " + std::to_string(pl.type) + " of " +
          std::to_string(map.types.size());
  return false;
}

}  // namespace

bool DecodeObjectMap(std::span<const uint8_t> file, ObjectMap& out, std::string& error) {
  if (file.size() < 12 || std::memcmp(file.data(), "M4DO", 4) != 0) {
    error = "not an object map (no \"M4DO\" header)";
    return false;
  }
  int32_t typeCount = ReadInt32(file.data() + 4);
  int32_t placementCount = ReadInt32(file.data() + 8);
  if (typeCount < 0 || placementCount < 0) {
    error = "negative record count";
    return false;
  }
  // Summed in 64 bits so that large counts cannot wrap round and pass the check. The record loops
  // below rely on it and test no bounds of their own; bytes after the last record are ignored.
  uint64_t need = 12 + uint64_t(typeCount) * kObjectTypeRecordSize +
                  uint64_t(placementCount) * kPlacementRecordSize;
  if (need > file.size()) {
    error = "file too short for " + std::to_string(typeCount) + " types and " +
            std::to_string(placementCount) + " placements";
    return false;
  }
  ObjectMap map;
  const uint8_t* p = file.data() + 12;
  for (int32_t i = 0; i < typeCount; ++i, p += kObjectTypeRecordSize) {
    // The terminator must lie inside the record, because the path's length is measured up to it.
    const void* nul = std::memchr(p, 0, kObjectTypeRecordSize);
    if (!nul) {
      error = "type record " + std::to_string(i) + " is not terminated";
      return false;
    }
    map.types.emplace_back(reinterpret_cast<const char*>(p),
                           static_cast<const uint8_t*>(nul) - p);
  }
  for (int32_t i = 0; i < placementCount; ++i, p += kPlacementRecordSize) {
    ObjectPlacement pl;
    // An unsigned byte cannot be negative, so only the upper bound needs a test.
    pl.type = p[0];
    if (pl.type >= typeCount) {
      error = "placement " + std::to_string(i) + " names type " + std::to_string(pl.type) +
              " of " + std::to_string(typeCount);
      return false;
    }
    pl.fx = ReadFloat(p + 1);
    pl.fz = ReadFloat(p + 5);
    // Bytes 9 and 10 of the record are skipped. The heading is signed, low byte first: FE FF reads
    // as -2.
    pl.heading = static_cast<int16_t>(uint16_t(p[11]) | uint16_t(p[12]) << 8);
    const char* name = reinterpret_cast<const char*>(p + 13);
    // A name that fills its field has no terminator, hence the bounded length.
    pl.name.assign(name, strnlen(name, kPlacementNameSize));
    map.placements.push_back(std::move(pl));
  }
  out = std::move(map);
  return true;
}

bool ReadObjectMapFile(std::string_view path, ObjectMap& out, std::string& error) {
  std::string bytes;
  if (path.empty() || !paths::ReadFile(path, bytes)) {
    error = "cannot open \"" + std::string(path) + "\"";
    return false;
  }
  return DecodeObjectMap({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, out,
                         error);
}

bool EncodeObjectMap(const ObjectMap& map, std::string& out, std::string& error) {
  // The type index is one byte.
  if (map.types.size() > 256) {
    error = "more than 256 object types";
    return false;
  }
  std::string bytes = "M4DO";
  PutInt32(bytes, static_cast<uint32_t>(map.types.size()));
  PutInt32(bytes, static_cast<uint32_t>(map.placements.size()));
  for (const std::string& t : map.types) {
    // A path as long as the record would leave no room for the terminator DecodeObjectMap insists
    // on, and a zero inside it would cut it short when read back.
    if (t.size() >= kObjectTypeRecordSize || t.find('\0') != std::string::npos) {
      error = "type path longer than 127 characters: " + t;
      return false;
    }
    bytes += t;
    bytes.append(kObjectTypeRecordSize - t.size(), '\0');
  }
  for (const ObjectPlacement& pl : map.placements) {
    if (!TypeInRange(map, pl, error)) return false;
    // Unlike a type path, a name may fill its field completely.
    if (pl.name.size() > kPlacementNameSize || pl.name.find('\0') != std::string::npos) {
      error = "placement name longer than 4 characters: " + pl.name;
      return false;
    }
    bytes.push_back(static_cast<char>(pl.type));
    PutFloat(bytes, pl.fx);
    PutFloat(bytes, pl.fz);
    // Holds the place of the two bytes the decoder skips, so the heading lands at offset 11.
    bytes.append(2, '\0');
    uint16_t h = static_cast<uint16_t>(pl.heading);
    bytes.push_back(static_cast<char>(h & 0xFF));
    bytes.push_back(static_cast<char>(h >> 8));
    bytes += pl.name;
    bytes.append(kPlacementNameSize - pl.name.size(), '\0');
  }
  out = std::move(bytes);
  return true;
}

std::string ObjectMapToText(const ObjectMap& map) {
  std::string text;
  char line[256];
  for (const std::string& t : map.types) text += "type " + t + "\n";
  for (const ObjectPlacement& pl : map.placements) {
    // Nine significant digits are enough to bring any float back exactly. The name is appended
    // outside the buffer, so its length cannot cut the line short.
    std::snprintf(line, sizeof line, "place %d %.9g %.9g %d ", pl.type, pl.fx, pl.fz,
                  pl.heading);
    text += line + pl.name + "\n";
  }
  return text;
}

bool ObjectMapFromText(std::string_view text, ObjectMap& out, std::string& error) {
  ObjectMap map;
  int lineNo = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a line feed uses up the rest of the text, which ends the loop.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++lineNo;
    std::string_view rest = line;
    std::string_view word = NextWord(rest);
    // Blank lines and comments are skipped after being counted, so the numbers in error messages
    // match the text. A # later in a line is ordinary text.
    if (word.empty() || word[0] == '#') continue;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    if (word == "type") {
      std::string_view path = Trim(rest);
      if (path.empty()) return fail("type without a path");
      map.types.emplace_back(path);
    } else if (word == "place") {
      ObjectPlacement pl;
      int heading = 0;
      // Each call consumes one word and || runs left to right, so the order of these tests is the
      // order of the fields. The heading is read as an int so that 40000 gets the range message
      // below and not the general one.
      if (!ParseNumber(NextWord(rest), pl.type) || !ParseNumber(NextWord(rest), pl.fx) ||
          !ParseNumber(NextWord(rest), pl.fz) || !ParseNumber(NextWord(rest), heading))
        return fail("expected place TYPE FX FZ HEADING NAME");
      if (heading < -32768 || heading > 32767) return fail("heading out of range");
      pl.heading = static_cast<int16_t>(heading);
      // The name may be left out, which gives an empty one.
      pl.name = std::string(NextWord(rest));
      if (!NextWord(rest).empty()) return fail("text after the name");
      map.placements.push_back(std::move(pl));
    } else {
      return fail("unknown line \"" + std::string(word) + "\"");
    }
  }
  // Checked once all lines are read, so a place line may come before the type line it refers to.
  for (const ObjectPlacement& pl : map.placements)
    if (!TypeInRange(map, pl, error)) return false;
  out = std::move(map);
  return true;
}
