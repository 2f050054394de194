// The binary object map ("M4DO") that places a level's objects: a table of
// object-type INI paths and 17-byte placement records, little-endian.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ObjectPlacement {
  int type = 0;       // index into the file's own type records
  float fx = 0;       // x as a fraction of the map width
  float fz = 0;       // fraction of the map height from the heightmap's top edge
  int16_t heading = 0;  // degrees
  std::string name;   // at most 4 characters
};

struct ObjectMap {
  std::vector<std::string> types;
  std::vector<ObjectPlacement> placements;
};

inline constexpr int kObjectTypeRecordSize = 128;
inline constexpr int kPlacementRecordSize = 17;
inline constexpr int kPlacementNameSize = 4;

// Checks every count against the file's size and every type index against the
// file's own records; on failure error says why and out is unchanged.
bool DecodeObjectMap(std::span<const uint8_t> file, ObjectMap& out, std::string& error);
// Reads a game path; false with error when it cannot be opened or decoded.
bool ReadObjectMapFile(std::string_view path, ObjectMap& out, std::string& error);

// The file bytes of a map; false with error when a path or name does not fit
// its record or a type index is out of range.
bool EncodeObjectMap(const ObjectMap& map, std::string& out, std::string& error);

// The editable text form, one line each: "type PATH" and
// "place TYPE FX FZ HEADING NAME"; '#' starts a comment line.
std::string ObjectMapToText(const ObjectMap& map);
bool ObjectMapFromText(std::string_view text, ObjectMap& out, std::string& error);
