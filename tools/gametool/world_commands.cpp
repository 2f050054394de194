// Level makers' views of a map: its terrain statistics, heights at a point,
// and the object map in an editable text form.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "command.h"
#include "files/paths.h"
#include "world/object_map.h"
#include "world/world.h"

namespace {

// A map names its files from the game's bin/ folder ("..\maps\x.bmp"); run
// from the bin/ beside the map's folder when there is one, as the game would.
std::string EnterGameDir(const std::string& mapArg) {
  std::error_code ec;
  // Made absolute before the working directory changes; a relative name would point elsewhere
  // afterwards.
  std::filesystem::path map = std::filesystem::absolute(paths::Resolve(mapArg), ec);
  // Two steps up from the file, then down: /game/maps/x.ini gives /game/bin.
  std::filesystem::path bin = map.parent_path().parent_path() / "bin";
  // The error_code forms report failure without throwing. If there is no such folder, or it cannot
  // be entered, the working directory stays as it was and loading goes on from there.
  if (std::filesystem::is_directory(bin, ec)) std::filesystem::current_path(bin, ec);
  return map.string();
}

// args[0] must exist, so callers check their argument count first. The working directory changes
// for the whole process, and any relative path used afterwards starts from the new one.
bool LoadGround(World& world, const std::vector<std::string>& args) {
  std::string map = EnterGameDir(args[0]);
  // Without a sink the world prints its messages to stderr.
  return world.Load(nullptr, map, nullptr, nullptr, nullptr, nullptr);
}

// The whole text must be a number: strtof leaves end at the first character it cannot use, so
// "12.5" passes and "12.5m" does not. Empty text also leaves end at the terminator, hence its own
// test. out is written even on failure.
bool ParseFloat(const std::string& s, float& out) {
  char* end = nullptr;
  out = std::strtof(s.c_str(), &end);
  return !s.empty() && end && *end == '\0';
}

int Terrain(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: gametool terrain MAP\n");
    return 1;
  }
  World world;
  if (!LoadGround(world, args)) return 1;
  // In this namespace plain Terrain is the function above, so the type needs its leading "::".
  const ::Terrain& terrain = world.GetTerrain();
  TerrainStats stats = terrain.Stats();
  std::printf("map %d %d spacing %d quad_depth %d\n", terrain.MapWidth(), terrain.MapHeight(),
              terrain.Spacing(), terrain.QuadDepth());
  std::printf("leaves %d grid %d %d leafverts %d %d\n", stats.leaves, stats.gridX, stats.gridZ,
              stats.leafVertsX, stats.leafVertsZ);
  std::printf("triangles flat %d steep %d water %d blend %d\n", stats.flatTriangles,
              stats.steepTriangles, stats.waterTriangles, stats.blendTriangles);
  std::printf("pool %d used %d\n", stats.poolNodes, stats.usedNodes);
  return 0;
}

int Height(const std::vector<std::string>& args) {
  float x, z;
  // A fourth argument other than "water" leaves this false, and the count test below then refuses
  // the command.
  bool water = args.size() == 4 && args[3] == "water";
  if ((args.size() != 3 && !water) || !ParseFloat(args[1], x) || !ParseFloat(args[2], z)) {
    std::fprintf(stderr, "usage: gametool height MAP X Z [water]\n");
    return 1;
  }
  World world;
  if (!LoadGround(world, args)) return 1;
  std::printf("%g\n", world.GroundHeight(x, z, water, nullptr, nullptr, nullptr));
  return 0;
}

// dump and build are opposite directions through ObjectMap. Anything else, a right word with a
// wrong count included, falls through to the usage line.
int Objmap(const std::vector<std::string>& args) {
  std::string error;
  if (args.size() == 2 && args[0] == "dump") {
    ObjectMap map;
    if (!ReadObjectMapFile(args[1], map, error)) {
      std::fprintf(stderr, "gametool objmap: %s: %s\n", args[1].c_str(), error.c_str());
      return 1;
    }
    std::fputs(ObjectMapToText(map).c_str(), stdout);
    return 0;
  }
  if (args.size() == 3 && args[0] == "build") {
    std::string text, bytes;
    ObjectMap map;
    if (!paths::ReadFile(args[1], text)) {
      std::fprintf(stderr, "gametool objmap: cannot read %s\n", args[1].c_str());
      return 1;
    }
    // The encoder runs only if the text parsed, and whichever fails leaves its reason in error.
    // Both finish before the write, so a bad text leaves OUT untouched.
    if (!ObjectMapFromText(text, map, error) || !EncodeObjectMap(map, bytes, error)) {
      std::fprintf(stderr, "gametool objmap: %s: %s\n", args[1].c_str(), error.c_str());
      return 1;
    }
    if (!paths::WriteFileAtomic(args[2], bytes)) {
      std::fprintf(stderr, "gametool objmap: cannot write %s\n", args[2].c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: gametool objmap dump FILE | objmap build TEXT OUT\n");
  return 1;
}

Command terrain{"terrain", "MAP   terrain statistics of a map", Terrain};
Command height{"height", "MAP X Z [water]   ground (or water) height at a point", Height};
Command objmap{"objmap", "dump FILE | build TEXT OUT   object map as text, and back", Objmap};

}  // namespace
