// The default content as the game finds it: from $GAME_DIST_DIR/bin, through
// the game's own paths ("..\maps\canyon.ini"), every file that a level (and
// every object, figure, weapon and mesh it places), a weather, a particle
// system or the skin names must be there and decode, and the levels must be
// worth walking: flat ground, cliffs, and water that flows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "entities/animated_model.h"
#include "entities/game_sounds.h"
#include "entities/mesh_file.h"
#include "files/image.h"
#include "files/ini_file.h"
#include "files/paths.h"
#include "support/figure_keyframes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "world/ambience.h"

namespace fs = std::filesystem;

namespace {

// The level tests loop over this list, so a level added here is checked by every one of them. The
// spelling is the game's own, with backslashes and relative to the bin folder.
const char* const kLevels[] = {"..\\maps\\canyon.ini", "..\\maps\\mountains.ini"};

// Reading an absent key gives kNotFound, so an absent key and a written "none" value both count as
// not named. The comparison ignores letter case. An empty value does count as named.
bool Named(const std::string& value) { return !paths::EqualsIgnoreCase(value, IniFile::kNotFound); }

// Runs each test with the distribution's bin folder as the current directory, because the game's
// paths start with "..\". The current directory belongs to the whole process, so these tests
// cannot share a process with threads that rely on another one.
class Content : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dist = std::getenv("GAME_DIST_DIR");
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no content is
    // looked up from the wrong folder.
    ASSERT_NE(dist, nullptr) << "GAME_DIST_DIR is not set";
    oldCwd = fs::current_path();
    fs::current_path(fs::path(dist) / "bin");
  }
  void TearDown() override { fs::current_path(oldCwd); }

 private:
  fs::path oldCwd;
};

// Reads an image the way the game does; a failure names the file.
Image Decoded(const std::string& path) {
  Image image;
  // The failure is recorded but does not stop the test, and the image is returned as Read left it.
  // A caller that indexes the pixels has to check the size first.
  EXPECT_EQ(image.Read(path), 0) << path << " is missing or does not decode";
  return image;
}

// A texture and its alpha map: the map is read at the texture's texel
// positions, so it must be at least as large.
void ExpectTexture(const std::string& texture, const std::string& alpha) {
  Image colour = Decoded(texture);
  // A texture without an alpha map is complete once it decodes, so the size comparison is left
  // out.
  if (!Named(alpha)) return;
  Image map = Decoded(alpha);
  EXPECT_GE(map.width, colour.width) << alpha << " is narrower than " << texture;
  EXPECT_GE(map.height, colour.height) << alpha << " is lower than " << texture;
}

std::string Read(const std::string& file, const char* section, const char* key) {
  return IniFile::ReadString(file, section, key);
}

// Also strips "\r", which std::getline leaves at the end of each line in a file with CRLF line
// ends. Text of nothing but blanks gives an empty string.
std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  size_t last = text.find_last_not_of(" \t\r");
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// Whether the file writes the key in the section, whatever its value: a value
// of "nostring" (none) reads the same as an absent key.
bool HasKey(const std::string& file, const std::string& section, const std::string& key) {
  std::string text;
  if (!paths::ReadFile(file, text)) return false;
  std::istringstream lines(text);
  std::string line;
  bool inSection = false;
  while (std::getline(lines, line)) {
    line = Trimmed(line);
    // A commented-out key must not count as written, so lines starting with ';' are skipped before
    // they are searched for '='.
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // The whole trimmed line is compared, brackets included, so "[Map]" matches the section
      // "map" but "[map2]" does not. Every header sets the flag anew, which ends the previous
      // section and lets a section that appears twice be searched in both places.
      inSection = paths::EqualsIgnoreCase(line, "[" + section + "]");
    } else if (inSection && line.find('=') != std::string::npos &&
               paths::EqualsIgnoreCase(Trimmed(line.substr(0, line.find('='))), key)) {
      return true;
    }
  }
  return false;
}

// Uses non-fatal checks, so one run lists all the absent keys of a file instead of stopping at the
// first.
void ExpectKeys(const std::string& file, const char* section,
                const std::vector<const char*>& keys) {
  for (const char* key : keys) {
    EXPECT_TRUE(HasKey(file, section, key)) << file << " [" << section << "] " << key;
  }
}

void ExpectParticleSystem(const std::string& file) {
  SCOPED_TRACE(file);
  ExpectKeys(file, "graphics",
             {"particles", "trail_stream", "trails_per_particle", "explosion_stream",
              "particles_per_explosion", "object", "glossmap", "texture", "alpha", "particle_spawn_rate",
              "particle_stream_life", "particle_nodust", "particle_gravityx", "particle_gravityy",
              "particle_gravityz", "particle_stream_plane_width", "particle_stream_plane_depth",
              "particle_stream_forever", "particle_speed", "particle_life",
              "particle_constant_distance", "particle_size", "color_red", "color_green",
              "color_blue", "particle_collisions", "particle_lineardecay", "particle_lines"});
  // An absent key or one without a number must not pass as a working system, so the values are
  // checked as well as the keys: more than one particle, and a life above zero.
  EXPECT_GT(IniFile::ReadNumber(file, "graphics", "particles"), 1.0);
  EXPECT_GT(IniFile::ReadNumber(file, "graphics", "particle_life"), 0.0);
  ExpectTexture(Read(file, "graphics", "texture"), Read(file, "graphics", "alpha"));
  // A chained system is only checked for existence and not followed, so two systems that name each
  // other cannot send this function round in circles.
  for (const char* stream : {"trail_stream", "explosion_stream"}) {
    std::string chained = Read(file, "graphics", stream);
    if (Named(chained)) {
      EXPECT_TRUE(paths::FileExists(chained)) << chained;
    }
  }
}

// Each weather needs all six faces to decode, but only sky_north has its colour compared with the
// fog.
const char* const kSkyKeys[] = {"top_sky", "bot_sky", "sky_north", "sky_south", "sky_east",
                                "sky_west"};

void ExpectWeather(const std::string& file) {
  SCOPED_TRACE(file);
  ExpectKeys(file, "graphics",
             {"weather_viewing_distance", "weather_fog_start", "weather_fog_end",
              "weather_background_color_r", "weather_background_color_g",
              "weather_background_color_b", "weather_fog_color_r", "weather_fog_color_g",
              "weather_fog_color_b", "weather_sun_color_r", "weather_sun_color_g",
              "weather_sun_color_b", "weather_ambient_r", "weather_ambient_g",
              "weather_ambient_b", "weather_wind_x", "weather_wind_y", "weather_wind_z",
              "weather_particles"});
  double fogStart = IniFile::ReadNumber(file, "graphics", "weather_fog_start");
  double fogEnd = IniFile::ReadNumber(file, "graphics", "weather_fog_end");
  double view = IniFile::ReadNumber(file, "graphics", "weather_viewing_distance");
  // The distances must rise in order: fog start, fog end, viewing distance, then the limit in
  // system.ini. That limit defaults to 0, so an absent entry fails for any weather that sees
  // further than 0.
  EXPECT_LT(fogStart, fogEnd);
  EXPECT_LE(fogEnd, view) << "the far plane must not cut the ground off before the fog hides it";
  EXPECT_LE(view, IniFile::ReadInt("..\\system\\system.ini", "map", "viewdistance", 0));

  for (const char* key : kSkyKeys) {
    Image face = Decoded(Read(file, "graphics", key));
    // One side is made a std::string so that the text is compared; two plain char pointers would
    // compare addresses. The width check keeps an image that did not decode from being indexed
    // below.
    if (key != std::string("sky_north") || face.width == 0) continue;
    // Fogged ground meets the sky at the horizon: the middle row of a side
    // face has the fog colour.
    const uint8_t* p = &face.pixels[(size_t(face.height / 2) * face.width + face.width / 2) * 4];
    // A pixel is four bytes with blue first, so red is p[2] and blue p[0]. The sample is the
    // centre pixel of the face, and each channel may be off by 12: a fog red of 100 accepts 88 to
    // 112.
    EXPECT_NEAR(p[2], IniFile::ReadInt(file, "graphics", "weather_fog_color_r", 0), 12);
    EXPECT_NEAR(p[1], IniFile::ReadInt(file, "graphics", "weather_fog_color_g", 0), 12);
    EXPECT_NEAR(p[0], IniFile::ReadInt(file, "graphics", "weather_fog_color_b", 0), 12);
  }
  std::string particles = Read(file, "graphics", "weather_particles");
  if (Named(particles)) ExpectParticleSystem(particles);
  std::string sound = Read(file, "graphics", "weather_sound");
  if (Named(sound)) {
    EXPECT_TRUE(paths::FileExists(sound)) << sound;
  }
}

// Builds the value from its highest byte down, so the result does not depend on the host's byte
// order: the bytes 10 01 00 00 (hex) give 0x110, or 272. The cast to uint8_t stops a char above
// 127 from being sign-extended. The caller must make sure that four bytes are there.
uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[at + size_t(i)]);
  return v;
}

// fx and fz are fractions of the map's width and height, not cells. The start test multiplies them
// by the size of the height field and counts fz from the far end of the rows.
struct ObjectPlacement {
  std::string type;  // INI path of the object type
  float fx, fz;
};

// The placements of an "M4DO" object map, checked against its size.
std::vector<ObjectPlacement> ReadObjectMap(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(paths::ReadFile(path, bytes)) << path;
  std::vector<ObjectPlacement> placements;
  // The length is tested first because the two counts read next lie in bytes 4 to 11. An empty
  // list is returned, so callers can still loop over the result.
  if (bytes.size() < 12 || bytes.compare(0, 4, "M4DO") != 0) {
    ADD_FAILURE() << path << " is not an object map";
    return placements;
  }
  uint32_t types = Le32(bytes, 4), count = Le32(bytes, 8);
  // The layout is a 12-byte header, a 128-byte path for each type and 17 bytes for each placement.
  // Two types and three placements make 12 + 256 + 51 = 319 bytes. The size_t casts keep large
  // counts from wrapping in 32 bits.
  EXPECT_EQ(bytes.size(), 12 + 128 * size_t(types) + 17 * size_t(count)) << path;
  // The check above does not stop the function, so it is repeated here. Past this point every
  // offset worked out from the two counts lies inside the data.
  if (bytes.size() != 12 + 128 * size_t(types) + 17 * size_t(count)) return placements;
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = 12 + 128 * size_t(types) + 17 * size_t(i);
    uint8_t type = uint8_t(bytes[at]);
    EXPECT_LT(type, types) << path;
    // A type index outside the table would read a path out of the placement records, so that
    // placement is reported and left out while the others are kept.
    if (type >= types) continue;
    ObjectPlacement p;
    // The path is padded to 128 bytes; going through c_str() cuts it at the first zero byte.
    // Without that the padding would stay in the string and no file would match.
    p.type = bytes.substr(12 + 128 * size_t(type), 128).c_str();
    uint32_t bits = Le32(bytes, at + 1);
    // The four bytes are a float's bit pattern, so they are copied rather than converted. A
    // placement holds its type index in byte 0, fx from byte 1 and fz from byte 5; the last eight
    // bytes are not read here.
    std::memcpy(&p.fx, &bits, 4);
    bits = Le32(bytes, at + 5);
    std::memcpy(&p.fz, &bits, 4);
    placements.push_back(p);
  }
  return placements;
}

// A height field as the terrain reads it: (blue x 20) / 8, image rows reversed
// so that row 0 is the image's bottom row.
struct HeightField {
  int width = 0, height = 0;
  std::vector<float> h;
  // There is no bounds check: col and row must lie inside the field, which callers ensure with
  // loop limits, clamping or an assertion.
  float At(int col, int row) const { return h[size_t(row) * width + col]; }
};

HeightField Heights(const Image& image) {
  HeightField field;
  field.width = image.width;
  field.height = image.height;
  field.h.resize(size_t(image.width) * image.height);
  for (int i = 0; i < image.height; ++i) {
    for (int col = 0; col < image.width; ++col) {
      // Blue is the first of a pixel's four bytes.
      int b = image.pixels[(size_t(i) * image.width + col) * 4];
      // The division is done in whole numbers before the conversion to float, so heights come in
      // uneven steps: blue 1 gives 2, blue 3 gives 7 and blue 255 gives 637. Image row 0 is stored
      // as the last row of the field.
      field.h[size_t(image.height - 1 - i) * image.width + col] = float((b * 20) / 8);
    }
  }
  return field;
}

struct Vec {
  float x, y, z;
};
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// The vector must not have length zero. The triangles in Survey keep to this, since their unscaled
// normals have a y of minus the spacing squared.
Vec Normalise(Vec v) {
  float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}

// The units differ: flat and steep count triangles, two for each cell, so together they make twice
// the number of cells, while wet counts cells.
struct LevelSurvey {
  int flat = 0, steep = 0, wet = 0;
  float fastestFlow = 0;  // texture units per second, after smoothing
};

// Sorts the triangles into the flat and steep layers as the terrain does
// (flat when the normal's y is above 0.7 and the cell is dry) and works out
// the water flow of every leaf, smoothed between neighbours.
LevelSurvey Survey(const HeightField& ground, const HeightField& water, int spacing,
                   int quadDepth) {
  LevelSurvey survey;
  const float s = float(spacing);
  const int w = ground.width, h = ground.height;
  auto H = [&](int c, int r) { return ground.At(c, r); };
  auto W = [&](int c, int r) { return water.At(c, r); };
  for (int r = 0; r + 1 < h; ++r) {
    for (int c = 0; c + 1 < w; ++c) {
      // The first triangle has its corners at (c, r), (c+1, r) and (c, r+1), so its normal's y
      // follows from the two rises. At spacing 8, a rise of 8 along x gives 8 / 11.31 = 0.707 and
      // is flat, while a rise of 10 gives 8 / 12.81 = 0.62 and is steep.
      float dx = H(c + 1, r) - H(c, r), dz = H(c, r + 1) - H(c, r);
      float n1y = s / std::sqrt(s * s + dx * dx + dz * dz);
      // The second triangle shares the diagonal and has its right angle at (c+1, r+1), so its
      // rises are measured from the cell's other two edges. One cell can therefore add to both
      // layers.
      float ax = H(c + 1, r + 1) - H(c, r + 1), az = H(c + 1, r + 1) - H(c + 1, r);
      float n2y = s / std::sqrt(s * s + ax * ax + az * az);
      // Only the cell's first corner decides for both triangles, and ground level with the water
      // is not dry. A level cell under water is therefore counted as steep.
      bool dry = H(c, r) > W(c, r);
      (n1y > 0.7f && dry ? survey.flat : survey.steep)++;
      (n2y >= 0.7f && dry ? survey.flat : survey.steep)++;
      // Here any one corner below the water is enough, so a shore cell can count as wet and still
      // have its triangles in the flat layer.
      if (H(c, r) < W(c, r) || H(c + 1, r + 1) < W(c + 1, r + 1) || H(c, r + 1) < W(c, r + 1) ||
          H(c + 1, r) < W(c + 1, r)) {
        survey.wet++;
      }
    }
  }

  // Each depth beyond the first halves the leaf in both directions. A field of 256 at depth 4
  // gives leaves of 128, 64 and finally 32 cells, hence a grid of 8 x 8. The depth must leave at
  // least one cell, because the grid size is found by dividing by it.
  int cellsX = w, cellsZ = h;
  for (int i = 1; i < quadDepth; ++i) {
    cellsX /= 2;
    cellsZ /= 2;
  }
  const int gridX = w / cellsX, gridZ = h / cellsZ;
  const int vertsX = cellsX + 1, vertsZ = cellsZ + 1;
  // One x and z sum for each leaf, stored row by row and starting from zero, so a leaf without
  // water ends with no flow of its own.
  std::vector<std::pair<float, float>> flow(size_t(gridX) * gridZ, {0.0f, 0.0f});
  for (int gz = 0; gz < gridZ; ++gz) {
    for (int gx = 0; gx < gridX; ++gx) {
      auto& f = flow[size_t(gz) * gridX + gx];
      for (int i = 0; i < vertsZ - 1; ++i) {
        for (int j = 0; j < vertsX - 1; ++j) {
          // The last leaf would reach column 255 of a 256-wide field, where a cell has no
          // right-hand corners. Clamping to 254 keeps col + 1 and row + 1 in range; the border
          // cell is then added twice.
          int col = std::min(j + gx * cellsX, w - 2), row = std::min(i + gz * cellsZ, h - 2);
          if (!(H(col, row) < W(col, row) || H(col + 1, row + 1) < W(col + 1, row + 1) ||
                H(col, row + 1) < W(col, row + 1) || H(col + 1, row) < W(col + 1, row))) {
            continue;
          }
          Vec p1 = {col * s, W(col, row), row * s};
          Vec p2 = {col * s, W(col, row + 1), (row + 1) * s};
          Vec p3 = {(col + 1) * s, W(col + 1, row), row * s};
          Vec p4 = {(col + 1) * s, W(col + 1, row + 1), (row + 1) * s};
          // The x and z parts grow with the rise of the water along each axis, and level water
          // adds nothing. At spacing 8, a rise of 2 along x gives each triangle an x of 2 /
          // sqrt(64 + 4), about 0.24. Only the flow's length is used in the end, so its sign does
          // not matter.
          Vec n1 = Normalise(Cross(Sub(p3, p2), Sub(p3, p1)));
          Vec n2 = Normalise(Cross(Sub(p4, p2), Sub(p4, p3)));
          f.first += n1.x + n2.x;
          f.second += n1.z + n2.z;
        }
      }
      // The sum is divided by a number fixed by the leaf's size, not by how many cells were wet,
      // so a leaf with a sliver of water flows weakly. The division is in whole numbers: 33 x 33 =
      // 1089 vertices give 181.
      float divisor = float((vertsX * vertsZ) / 6);
      f.first /= divisor;
      f.second /= divisor;
    }
  }
  // Leaves on the rim lack one or more of the four neighbours, so they keep their own value.
  for (int gz = 1; gz + 1 < gridZ; ++gz) {
    for (int gx = 1; gx + 1 < gridX; ++gx) {
      auto& f = flow[size_t(gz) * gridX + gx];
      // Each neighbour adds a third of its flow, which is a gain and not an average: where all
      // neighbours equal the leaf, it grows to 1 + 4/3 of its value. The grid is changed in place,
      // so a leaf sees its left and upper neighbours already smoothed, and another loop order
      // would give other numbers.
      for (auto [nx, nz] : {std::pair{gx + 1, gz}, {gx - 1, gz}, {gx, gz + 1}, {gx, gz - 1}}) {
        f.first += flow[size_t(nz) * gridX + nx].first / 3.0f;
        f.second += flow[size_t(nz) * gridX + nx].second / 3.0f;
      }
    }
  }
  for (auto [fx, fz] : flow) {
    survey.fastestFlow = std::max(survey.fastestFlow, std::sqrt(fx * fx + fz * fz));
  }
  return survey;
}

TEST_F(Content, LevelsAreFoundAndNameFilesThatExistAndDecode) {
  std::vector<std::string> found = paths::ListFiles("..\\Maps", "*.ini");
  for (const char* level : kLevels) {
    // Resolve turns the game's spelling into a path of this platform. Only then does filename()
    // split it properly, and the name can be compared with the listed ones.
    std::string name = fs::path(paths::Resolve(level)).filename().string();
    EXPECT_NE(std::find(found.begin(), found.end(), name), found.end()) << level;
  }

  for (const char* level : kLevels) {
    SCOPED_TRACE(level);
    ExpectKeys(level, "map",
               {"cliff", "cliff_a", "grass", "grass_a", "water", "water_a", "spacing",
                "quad_depth", "notsolid", "blend", "heightmap", "water_heightmap", "objectmap",
                "weather"});
    ExpectKeys(level, "particles", {"ground_impact"});
    for (const char* layer : {"cliff", "grass", "water"}) {
      // The alpha key is the layer's name with "_a" added, such as "grass_a". The temporary string
      // lives until the end of the whole call, so its c_str() stays valid.
      ExpectTexture(Read(level, "map", layer), Read(level, "map", (std::string(layer) + "_a").c_str()));
    }
    Image ground = Decoded(Read(level, "map", "heightmap"));
    Image water = Decoded(Read(level, "map", "water_heightmap"));
    // Survey reads both fields at the same column and row, so the two maps must agree in size.
    EXPECT_EQ(ground.width, 256);
    EXPECT_EQ(ground.height, 256);
    EXPECT_EQ(water.width, ground.width);
    EXPECT_EQ(water.height, ground.height);

    std::vector<ObjectPlacement> placements = ReadObjectMap(Read(level, "map", "objectmap"));
    EXPECT_FALSE(placements.empty());
    for (const ObjectPlacement& p : placements) {
      EXPECT_TRUE(Named(Read(p.type, "properties", "type"))) << p.type;
    }
    ExpectWeather(Read(level, "map", "weather"));
    ExpectParticleSystem(Read(level, "particles", "ground_impact"));
  }
}

// The values of an INI file's keys that name files of the game: every value
// ending in one of its file extensions, with the key it was read from.
std::vector<std::pair<std::string, std::string>> NamedFiles(const std::string& ini) {
  // Unlike HasKey, this ignores sections: keys of the whole file are gathered, and a key that
  // appears in several sections is returned each time.
  std::string text;
  EXPECT_TRUE(paths::ReadFile(ini, text)) << ini;
  std::vector<std::pair<std::string, std::string>> files;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = Trimmed(line);
    size_t equals = line.find('=');
    if (line.empty() || line[0] == ';' || line[0] == '[' || equals == std::string::npos) continue;
    std::string value = Trimmed(line.substr(equals + 1));
    // The extension is what follows the last dot, lower-cased before it is compared, so "FIRE.WAV"
    // is found too. Values with no known extension, plain numbers among them, are dropped.
    std::string extension = fs::path(value).extension().string();
    for (char& c : extension) c = char(std::tolower(uint8_t(c)));
    for (const char* known : {".ini", ".png", ".bmp", ".tga", ".wav", ".3da", ".s3d", ".m4d", ".shil", ".nvv"})
      if (extension == known) files.emplace_back(Trimmed(line.substr(0, equals)), value);
  }
  return files;
}

// Follows a file and everything it names: INI files into the files their
// keys name, object maps into their object types, animation lists into their
// meshes, meshes into their textures. Each must be there and decode; a figure's
// animation list has every keyframe the game asks of figures.
class NamedFileWalk {
 public:
  // The bank has to be started before Follow loads a sound into it. A constructor cannot use the
  // fatal ASSERT macros, hence EXPECT.
  NamedFileWalk() { EXPECT_TRUE(bank.Init()); }

  void Follow(const std::string& file, bool figure = false) {
    std::string key = file;
    for (char& c : key) c = char(std::tolower(uint8_t(c)));
    // Game paths ignore letter case, so the lower-cased path identifies the file. It is entered
    // before its contents are followed, which ends the recursion when files name each other, and
    // it keeps a sound named many times from taking more than one slot of the bank.
    if (!seen.insert(key).second) return;
    SCOPED_TRACE(file);
    // A fatal assertion leaves only this call, so the files named beside the absent one are still
    // followed. The absent file is not added to the count.
    ASSERT_TRUE(paths::FileExists(file)) << file << " is missing";
    std::string extension = fs::path(key).extension().string();
    if (extension == ".ini") {
      const std::string type = Read(file, "properties", "type");
      const bool isFigure = type == "enemy" || type == "avatar" || type == "character";
      for (const auto& [name, value] : NamedFiles(file)) {
        if (!Named(value)) continue;
        SCOPED_TRACE(name);
        // The figure flag is handed on only through the animation_file key of an enemy, avatar or
        // character. Lists reached in another way need no full set of keyframes.
        Follow(value, isFigure && name == "animation_file");
      }
    } else if (extension == ".png" || extension == ".bmp" || extension == ".tga") {
      Decoded(file);
    } else if (extension == ".wav") {
      EXPECT_GE(bank.Load(file), 0) << file << " does not decode";
    } else if (extension == ".m4d") {
      for (const ObjectPlacement& p : ReadObjectMap(file)) Follow(p.type);
    } else if (extension == ".3da") {
      FollowAnimations(file, figure);
    } else if (extension == ".s3d") {
      FollowMesh(file);
    }
    // Known file kinds without a branch above, such as scripts, are counted after the existence
    // check alone; their contents are not looked at here.
    ++followed;
  }

  int followed = 0;

 private:
  void FollowAnimations(const std::string& file, bool figure) {
    std::string text;
    ASSERT_TRUE(paths::ReadFile(file, text));
    std::set<std::string> names;
    // Several records may share a name or a mesh: the set keeps each name once, and Follow returns
    // at once for a mesh it has seen.
    for (const AnimationListRecord& r : ReadAnimationList(text)) {
      names.insert(r.name);
      Follow(r.meshFile);
    }
    EXPECT_FALSE(names.empty());
    if (!figure) return;
    for (const char* wanted : kFigureKeyframes) EXPECT_TRUE(names.count(wanted)) << wanted;
  }

  void FollowMesh(const std::string& file) {
    std::string bytes, error;
    ASSERT_TRUE(paths::ReadFile(file, bytes));
    MeshFileData mesh;
    ASSERT_TRUE(ReadMeshFile(bytes, mesh, error)) << error;
    // A mesh's textures lie beside it.
    const std::string folder = file.substr(0, file.find_last_of("\\") + 1);
    // The folder keeps its trailing backslash, so the names can be joined to it directly. Empty
    // names are skipped, since the bare folder would otherwise be followed as if it were a file.
    for (const MeshMaterial& m : mesh.materials) {
      if (!m.textureFile.empty()) Follow(folder + m.textureFile);
      if (!m.alphaFile.empty()) Follow(folder + m.alphaFile);
    }
  }

  SoundBank bank;
  std::set<std::string> seen;
};

TEST_F(Content, EveryFileALevelNamesIsThereAndDecodesFiguresWithAllTheirKeyframes) {
  for (const char* level : kLevels) {
    // Each level gets a new walk. With a shared one, files used by both levels would be counted
    // for the first only, and the second could fall short of the limit below.
    NamedFileWalk walk;
    walk.Follow(level);
    // The ground, the weather and its sky, the objects and the figures with
    // their meshes, textures, weapons and sounds: a level is made of many.
    EXPECT_GT(walk.followed, 60) << level;
  }
}

TEST_F(Content, EveryWeatherAndParticleFileIsComplete) {
  std::vector<std::string> weathers = paths::ListFiles("..\\art\\weather", "*.ini");
  EXPECT_GE(weathers.size(), 3u);
  bool falling = false;  // rain or snow, for scripts to switch to, heard as it falls
  for (const std::string& name : weathers) {
    std::string file = "..\\art\\weather\\" + name;
    ExpectWeather(file);
    bool wet = Named(Read(file, "graphics", "weather_particles"));
    falling = falling || wet;
    // Sound and particles go together in both directions: a weather with falling particles must
    // name a sound, and a weather without them must not.
    EXPECT_EQ(Named(Read(file, "graphics", "weather_sound")), wet) << file;
  }
  EXPECT_TRUE(falling);
  for (const std::string& name : paths::ListFiles("..\\art\\particles", "*.ini")) {
    ExpectParticleSystem("..\\art\\particles\\" + name);
  }
}

TEST_F(Content, SkinNamesFontsAndImagesWithAlphaMapsOfTheirSize) {
  const std::string skin = "..\\art\\ui\\userinterface.ini";
  ExpectKeys(skin, "general", {"font"});
  ExpectKeys(skin, "button", {"font"});
  const std::pair<const char*, const char*> images[] = {
      {"general", "title"},           {"general", "cursor"},
      {"button", "normal_background"}, {"button", "pressed_background"},
      {"consolebox", "background"},   {"consolebox", "inactive_background"}};
  for (auto [section, key] : images) {
    std::string alpha = Read(skin, section, (std::string(key) + "_a").c_str());
    // ExpectTexture accepts an image without an alpha map, but the skin's images all need one, so
    // that is checked separately here.
    EXPECT_TRUE(Named(alpha)) << section << " " << key;
    ExpectTexture(Read(skin, section, key), alpha);
  }
  Image cursor = Decoded(Read(skin, "general", "cursor"));
  EXPECT_EQ(cursor.width, 16) << "the cursor is drawn 16 x 16";
  EXPECT_EQ(cursor.height, 16);
  // This image is checked by its fixed path because none of the skin keys read above lead to it.
  Decoded("..\\art\\ui\\black.bmp");
}

TEST_F(Content, LevelsHaveFlatGroundCliffsAndWaterAndStartOnDryLand) {
  for (const char* level : kLevels) {
    SCOPED_TRACE(level);
    HeightField ground = Heights(Decoded(Read(level, "map", "heightmap")));
    HeightField water = Heights(Decoded(Read(level, "map", "water_heightmap")));
    ASSERT_EQ(ground.h.size(), water.h.size());
    // Stops the test when an image did not decode, before the empty field is surveyed. The zero
    // defaults below do the same for an absent spacing or depth.
    ASSERT_GT(ground.width, 1);
    int spacing = IniFile::ReadInt(level, "map", "spacing", 0);
    int quadDepth = IniFile::ReadInt(level, "map", "quad_depth", 0);
    ASSERT_GT(spacing, 0);
    ASSERT_GT(quadDepth, 0);
    LevelSurvey survey = Survey(ground, water, spacing, quadDepth);
    // A field of 256 x 256 has 255 x 255 = 65025 cells and twice as many triangles. The limits
    // then ask for more than 43350 flat triangles (a third), 6502 steep ones (a twentieth) and
    // 1300 wet cells (a fiftieth).
    int cells = (ground.width - 1) * (ground.height - 1);
    EXPECT_GT(survey.flat, 2 * cells / 3) << "a good part of the level is walkable";
    EXPECT_GT(survey.steep, 2 * cells / 20) << "cliffs show the cliff layer";
    EXPECT_GT(survey.wet, cells / 50) << "water lies above the ground";

    // Every start stands on dry land inside the map.
    for (const ObjectPlacement& p : ReadObjectMap(Read(level, "map", "objectmap"))) {
      // fz runs against the rows: on a field 256 high, 0.25 gives row 192, and 0 gives row 256,
      // which is outside. The assertion must come before At, which does not check its arguments.
      // The loop takes in every placement of the map, whatever its type.
      int col = int(p.fx * ground.width), row = int(ground.height - p.fz * ground.height);
      ASSERT_TRUE(col >= 0 && col < ground.width && row >= 0 && row < ground.height);
      EXPECT_GT(ground.At(col, row), water.At(col, row)) << "placement at " << col << ", " << row;
    }
  }
  // The canyon's river slopes enough for its texture to be seen drifting.
  HeightField ground = Heights(Decoded("..\\maps\\canyon\\height.png"));
  HeightField water = Heights(Decoded("..\\maps\\canyon\\water.png"));
  // Spacing 8 and depth 4 are fixed here and not read from the level file. The limit of 0.15
  // belongs to these numbers, since both change the computed flow.
  EXPECT_GT(Survey(ground, water, 8, 4).fastestFlow, 0.15f);
}

// The world's own loader, where this build has it.
TEST_F(Content, LevelsLoadWithFlatSteepAndWaterTriangles) {
  for (const char* level : kLevels) {
    ProgramResult result = RunProgram(DistProgram("gametool"), {"terrain", level});
    // This is looked at before the exit code, so a tool without the command leads to a skipped
    // test and not a failed one.
    if (result.err.find("unknown command 'terrain'") != std::string::npos) {
      GTEST_SKIP() << "no terrain loader in this build";
    }
    EXPECT_EQ(result.exitCode, 0) << level << "\n" << result.out << result.err;
    size_t at = result.out.find("triangles ");
    // Fatal, because the position is used as an offset into the output on the next lines.
    ASSERT_NE(at, std::string::npos) << result.out;
    long flat = 0, steep = 0, water = 0;
    // sscanf returns how many numbers it converted, so anything but 3 means that the line has
    // another form and the counts cannot be relied on.
    ASSERT_EQ(std::sscanf(result.out.c_str() + at, "triangles flat %ld steep %ld water %ld", &flat,
                          &steep, &water),
              3)
        << result.out;
    EXPECT_GT(flat, 0) << level;
    EXPECT_GT(steep, 0) << level;
    EXPECT_GT(water, 0) << level;
  }
}

// The figures' sounds decode in the sound bank and are heard: loud enough,
// yet short of the clipping edge.
TEST_F(Content, EveryFigureSoundDecodesAndIsHeard) {
  SoundBank bank;
  ASSERT_TRUE(bank.Init());
  std::vector<std::string> files;
  // A sound may have several variants, each in a file of its own, and every one is tested.
  for (const GameSoundFile& row : kGameSoundFiles)
    for (int variant = 0; variant < row.variants; ++variant)
      files.push_back(GameSoundVariantFile(row, variant));
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    EXPECT_GE(bank.Load(file), 0);
    std::ifstream in(paths::Resolve(file), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The samples start 8 bytes after the chunk's name: four for "data" and four for its size. The
    // search allows for other chunks standing before it.
    size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    int peak = 0;
    // Takes everything from there to the end of the file as 16-bit samples, whatever the number of
    // channels. The limit leaves out a single odd byte at the end.
    for (size_t i = data + 8; i + 2 <= bytes.size(); i += 2) {
      int16_t sample;
      std::memcpy(&sample, &bytes[i], 2);
      // The sample is widened to int first, because the absolute value of -32768 does not fit in
      // 16 bits.
      peak = std::max(peak, std::abs(int(sample)));
    }
    // The loudest sample must lie above 8192, a quarter of full scale, and below 32700, just short
    // of the 16-bit limit of 32767.
    EXPECT_GT(peak, 32768 / 4);
    EXPECT_LT(peak, 32700);
  }
}

// The music files that a script plays: PlayMusic("..\\art\\music\\x.wav").
std::vector<std::string> MusicPlayedBy(const std::string& script) {
  std::string text;
  EXPECT_TRUE(paths::ReadFile(script, text)) << script;
  std::vector<std::string> files;
  const std::string call = "PlayMusic(\"";
  // This is a search of the text, not a parse: a call inside a comment is found as well, while a
  // call whose file name is not written as a literal is not.
  for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
    size_t start = at + call.size(), end = text.find('"', start);
    std::string file;
    // Without a closing quote the loop does not run and an empty name is returned for that call.
    for (size_t i = start; i < end && end != std::string::npos; ++i) {
      if (text[i] == '\\') ++i;  // the language's escape: "\\" is one backslash
      file += text[i];
    }
    files.push_back(file);
  }
  return files;
}

TEST_F(Content, EveryLevelsScriptsExistCompileAndStartTheirMusic) {
  for (const char* level : kLevels) {
    SCOPED_TRACE(level);
    ExpectKeys(level, "scripts", {"intro", "battle"});
    for (const char* key : {"intro", "battle"}) {
      EXPECT_TRUE(paths::FileExists(Read(level, "scripts", key))) << key;
    }
    // The opening scene starts the level's own track.
    std::vector<std::string> music = MusicPlayedBy(Read(level, "scripts", "intro"));
    EXPECT_EQ(music.size(), 1u);
  }
  // The guardian's fight has its music (and gives the level's back when the
  // player falls and the level begins again).
  std::vector<std::string> played =
      MusicPlayedBy(Read("..\\maps\\canyon.ini", "scripts", "battle"));
  EXPECT_NE(std::find(played.begin(), played.end(), "..\\art\\music\\guardian.wav"), played.end())
      << "the guardian's fight has its music";

  std::string shil = DistProgram("shil");
  // The checks above need no tool and have already counted by now; only the compiling of the
  // scripts is skipped.
  if (!fs::exists(shil)) GTEST_SKIP() << "no script tool in this build";
  std::vector<std::string> scripts = paths::ListFiles("..\\scripts", "*.shil");
  EXPECT_GE(scripts.size(), 5u);
  for (const std::string& script : scripts) {
    // The script's path is built with the platform's own separators, because it goes to another
    // program and not through the game's path lookup.
    ProgramResult result = RunProgram(shil, {"disasm", (fs::path("..") / "scripts" / script).string()});
    EXPECT_EQ(result.exitCode, 0) << script << "\n" << result.out << result.err;
    // The output is searched for an error message as well, so the test does not rest on the exit
    // code alone.
    EXPECT_EQ(result.out.find("Error, line"), std::string::npos) << script << "\n" << result.out;
    for (const std::string& file : MusicPlayedBy("..\\scripts\\" + script)) {
      EXPECT_TRUE(paths::FileExists(file)) << script << " plays " << file;
    }
  }
}

// Mono or stereo 16-bit PCM: the seconds of sound in a wave file's bytes.
double WaveSeconds(const std::string& bytes) {
  size_t data = bytes.find("data");
  // Returning 0 makes a file that is no wave fail the length check of the caller. The minimum of
  // 44 bytes also keeps the reads at 22 and 24 in range.
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || data == std::string::npos) return 0;
  const int channels = uint8_t(bytes[22]);
  const uint32_t rate = Le32(bytes, 24);
  // The size of the sound data is divided by the bytes played in a second, two for each sample of
  // each channel. Stereo at 22050 Hz uses 88200 bytes a second, so 10584000 bytes last 120
  // seconds.
  return channels > 0 && rate > 0 ? double(Le32(bytes, data + 4)) / (2.0 * channels * rate) : 0;
}

// Every sound decodes in the sound bank, every track as the music stream, and
// the tracks run two minutes before they loop.
TEST_F(Content, EverySoundAndMusicFileDecodes) {
  SoundBank bank;
  ASSERT_TRUE(bank.Init());
  std::vector<std::string> sounds = paths::ListFiles("..\\art\\sounds", "*.wav");
  EXPECT_GE(sounds.size(), kGameSoundFiles.size() + 3) << "the figures', the rifle's and the loops";
  for (const char* loop : {Ambience::kWindFile, Ambience::kRiverFile}) {
    // Load gives every call a slot of its own, so the loops loaded here and the files of the
    // folder loaded next must fit into the bank together.
    EXPECT_GE(bank.Load(loop), 0) << loop;
  }
  for (const std::string& name : sounds) {
    EXPECT_GE(bank.Load("..\\art\\sounds\\" + name), 0) << name;
  }
  MusicPlayer music;
  ASSERT_TRUE(music.Init());
  std::vector<std::string> tracks = paths::ListFiles("..\\art\\music", "*.wav");
  EXPECT_GE(tracks.size(), 3u) << "one for each level and the guardian's";
  for (const std::string& name : tracks) {
    const std::string file = "..\\art\\music\\" + name;
    music.Play(file);
    // Play drops the stream of the track before, even when the new file cannot be opened, so a
    // stream here belongs to this file.
    EXPECT_TRUE(music.HasStream()) << file << " does not decode";
    std::string bytes;
    ASSERT_TRUE(paths::ReadFile(file, bytes));
    EXPECT_GE(WaveSeconds(bytes), 120) << file;
  }
}

// Every file below a folder, by relative path, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  // Only regular files are entered, so a difference in empty folders goes unnoticed.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    // Binary mode keeps line ends from being translated, which could hide a difference between two
    // files.
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // The path is taken relative to the root, so that trees in two different folders have the same
    // keys.
    files[fs::relative(entry.path(), root).string()] = bytes.str();
  }
  return files;
}

TEST(ContentBake, SameBytesEveryRun) {
  std::string bake = DistProgram("bake");
  TempGameDir one, two;
  for (const TempGameDir* root : {&one, &two}) {
    ProgramResult result = RunProgram(bake, {root->Root().string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
  }
  std::map<std::string, std::string> first = Tree(one.Root()), second = Tree(two.Root());
  EXPECT_GT(first.size(), 40u);
  // With equal counts, finding each path of the first tree in the second shows that both hold the
  // same files; the loop need not run the other way round.
  EXPECT_EQ(first.size(), second.size());
  for (const auto& [path, bytes] : first) {
    auto other = second.find(path);
    ASSERT_NE(other, second.end()) << path;
    // Comparing inside EXPECT_TRUE keeps the bytes of both files out of the failure message, where
    // EXPECT_EQ would print them.
    EXPECT_TRUE(bytes == other->second) << path << " differs between two runs";
  }
}

}  // namespace
