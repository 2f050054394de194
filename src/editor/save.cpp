// Saving a level's files and writing new levels.
#include <algorithm>
#include <climits>

#include "editor/editor_changes.h"
#include "files/image.h"
#include "files/image_write.h"
#include "files/ini_file.h"
#include "files/paths.h"
#include "world/world.h"

namespace {

constexpr std::string_view kAvatarType = "..\\art\\characters\\avatar.ini";
// A new level's leaves are at most this many cells a side.
constexpr int kNewLeafCells = 32;

// The game path of a file beside the map INI: "..\maps\isle.ini" gives
// "..\maps\isle\NAME".
std::string BesideMap(std::string_view mapPath, std::string_view name) {
  std::string base(mapPath);
  // The ending is cut off in either letter case, but a name that is nothing more than ".ini" is
  // kept whole, so the base does not become empty. A path with another ending is used as it is.
  if (base.size() > 4 && paths::EqualsIgnoreCase(base.substr(base.size() - 4), ".ini"))
    base.resize(base.size() - 4);
  return base + "\\" + std::string(name);
}

bool WriteHeights(std::string_view path, std::span<const float> heights, int width, int height,
                  std::string& error) {
  if (WriteImage(path, ImageFromHeights(heights, width, height))) return true;
  error = "cannot write \"" + std::string(path) + "\"";
  return false;
}

bool WriteText(std::string_view path, std::string_view text, std::string& error) {
  std::string why;
  if (paths::WriteFileAtomic(path, text, &why)) return true;
  error = "cannot write \"" + std::string(path) + "\": " + why;
  return false;
}

}  // namespace

// The old lightmap is invalidated even without a device; rendering the new one then has to wait
// until there is one.
void LevelEditor::BakeLightmap() {
  world.InvalidateLightmap();
  if (device) world.RenderLightmap(*device);
}

// Writes the height images, then the object map, then the INI. The first failure returns at once,
// and files written up to then stay written.
bool LevelEditor::Save(std::string& error) {
  if (!open) {
    error = "no level is open";
    return false;
  }
  // A running stroke is ended before the terrain's samples are read.
  if (stroke) EndStroke();
  const Terrain& terrain = world.GetTerrain();
  const int width = terrain.MapWidth(), height = terrain.MapHeight();
  for (auto [key, layer] : {std::pair{"heightmap", TerrainLayer::Ground},
                            std::pair{"water_heightmap", TerrainLayer::Water}}) {
    // The images go to the paths the INI names, so a level without either key cannot be saved.
    std::optional<std::string> path = IniFile::FindValue(iniText, "map", key);
    if (!path || !IniFile::Found(*path)) {
      error = std::string("the map INI has no \"") + key + "\"";
      return false;
    }
    if (!WriteHeights(*path, terrain.Samples(layer), width, height, error)) return false;
  }

  // A level without an object map gets one beside its INI.
  std::string text = iniText;
  if (objectMapPath.empty()) {
    objectMapPath = BesideMap(mapPath, "objects.m4d");
    text = IniFile::SetValue(text, "map", "objectmap", objectMapPath).value_or(text);
  }
  std::string bytes, why;
  if (!EncodeObjectMap(BuildObjectMap(), bytes, why)) {
    error = "object map \"" + objectMapPath + "\": " + why;
    return false;
  }
  // The objects as they were read: the file as it was, byte for byte.
  if (!objectMapEncoded.empty() && bytes == objectMapEncoded) bytes = objectMapBytes;
  // The object map is written before the INI that names it.
  if (!WriteText(objectMapPath, bytes, error)) return false;
  if (!WriteText(mapPath, text, error)) return false;
  // Reached when the writes have succeeded: the new text becomes the current one, and savedAt
  // notes the change count the files now match.
  iniText = std::move(text);
  savedAt = changeCount;
  BakeLightmap();
  return true;
}

// Halves the longer side until it is at most 32, adding a level each time: 256 goes through 128
// and 64 to 32, which gives depth 4.
int QuadDepthFor(int width, int height) {
  int depth = 1;
  for (int cells = std::max(width, height); cells > kNewLeafCells; cells /= 2) ++depth;
  return depth;
}

// The checks come before the first write, and the INI is written last. If an earlier file fails,
// no INI exists yet, so a second attempt is not refused as an existing map.
bool WriteNewLevel(const NewLevelSpec& spec, std::string& error) {
  const std::string& mapPath = spec.mapPath;
  // The length is tested first: on a shorter string the subtraction would wrap and substr would
  // throw. Five characters leave at least one before the ending.
  if (mapPath.size() < 5 || !paths::EqualsIgnoreCase(mapPath.substr(mapPath.size() - 4), ".ini")) {
    error = "a map's file name ends in \".ini\"";
    return false;
  }
  if (paths::FileExists(mapPath)) {
    error = "\"" + mapPath + "\" exists already";
    return false;
  }
  if (!ImageSizeFits(spec.width, spec.height, &error)) return false;
  if (spec.width < 3 || spec.height < 3) {
    error = "a map has at least 3 x 3 samples";
    return false;
  }
  // Multiplied in 64 bits, so the test itself cannot overflow. For a longer side of 1024 the
  // largest spacing is 2097151, since 2097152 * 1024 is one more than INT_MAX.
  if (spec.spacing <= 0 || int64_t(spec.spacing) * std::max(spec.width, spec.height) > INT_MAX) {
    error = "the spacing is not 1 to " + std::to_string(INT_MAX / std::max(spec.width, spec.height));
    return false;
  }
  const int depth = QuadDepthFor(spec.width, spec.height);
  // The depth follows from the longer side, so the shorter one must survive as many halvings. A
  // map of 1024 x 16 gets depth 6, and 16 >> 5 is 0, so it is refused; 32 >> 5 is 1 and passes
  // this test.
  if (depth > Terrain::kMaxQuadDepth || (std::min(spec.width, spec.height) >> (depth - 1)) < 1) {
    error = "a map of " + std::to_string(spec.width) + " x " + std::to_string(spec.height) +
            " samples is too narrow for its length";
    return false;
  }
  const float ground = std::clamp(spec.groundHeight, 0.0f, LevelEditor::kHighest);
  // A level without water still gets a water image, at height 0, because Save needs the
  // water_heightmap key.
  const float water = spec.water ? std::clamp(spec.waterHeight, 0.0f, LevelEditor::kHighest) : 0;
  // Widened before the multiplication, so the product is not computed in int.
  const size_t samples = size_t(spec.width) * spec.height;
  const std::string heightPath = BesideMap(mapPath, "height.png");
  const std::string waterPath = BesideMap(mapPath, "water.png");
  const std::string objectPath = BesideMap(mapPath, "objects.m4d");
  if (!WriteHeights(heightPath, std::vector<float>(samples, ground), spec.width, spec.height,
                    error) ||
      !WriteHeights(waterPath, std::vector<float>(samples, water), spec.width, spec.height, error))
    return false;

  // The player starts in the middle.
  ObjectMap objects;
  objects.types.emplace_back(kAvatarType);
  // Type 0 is the avatar entry just added; the fractions 0.5 and 0.5 are the middle of both sides.
  objects.placements.push_back({0, 0.5f, 0.5f, 0, ""});
  std::string bytes, why;
  if (!EncodeObjectMap(objects, bytes, why) || !WriteText(objectPath, bytes, error)) {
    // The encoder reports into why, while WriteText fills error itself, so why is used when error
    // is still empty.
    if (error.empty()) error = why;
    return false;
  }
  // Save and ReadObjects look up heightmap, water_heightmap and objectmap under [map] by these
  // names, so the keys must stay in step with them.
  std::string ini =
      "[map]\n"
      "grass=..\\art\\terrain\\grass.tga\n"
      "grass_a=nostring\n"
      "cliff=..\\art\\terrain\\sandstone.tga\n"
      "cliff_a=nostring\n"
      "water=..\\art\\terrain\\water.png\n"
      "water_a=..\\art\\terrain\\water_a.bmp\n"
      "spacing=" + std::to_string(spec.spacing) + "\n"
      "quad_depth=" + std::to_string(depth) + "\n"
      "notsolid=0\n"
      "blend=0\n"
      "heightmap=" + heightPath + "\n"
      "water_heightmap=" + waterPath + "\n"
      "objectmap=" + objectPath + "\n"
      "weather=..\\art\\weather\\clearday.ini\n"
      "\n"
      "[particles]\n"
      "ground_impact=..\\art\\particles\\dust.ini\n";
  return WriteText(mapPath, ini, error);
}
