// A level maker's look at a tree INI file: what it grows into, without
// starting the game.
#include <algorithm>
#include <cstdio>
#include <string>

#include "command.h"
#include "files/paths.h"
#include "world/procedural_tree.h"
#include "world/random.h"

namespace {

int Tree(const std::vector<std::string>& args) {
  // An int because ParseInt fills one; without a SEED argument the start seed stays.
  int seed = int(game_random::kStartSeed);
  if (args.empty() || args.size() > 2 || (args.size() == 2 && !ParseInt(args[1], seed))) {
    std::fprintf(stderr, "usage: gametool tree INI [SEED]\n");
    return 1;
  }
  // Read hands back settings and no status to test here, so a missing file has to be caught before
  // it.
  if (!paths::FileExists(args[0])) {
    std::fprintf(stderr, "gametool tree: cannot open \"%s\"\n", args[0].c_str());
    return 1;
  }
  // A string_view need not end in a zero byte, so the line is printed by its length.
  TreeSettings settings = TreeSettings::Read(args[0], [](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
  });
  // The seed is set before the tree is grown. A negative SEED wraps: -1 becomes 4294967295.
  game_random::Seed(uint32_t(seed));
  TreeGeometry tree = GrowTree(settings);
  // Height is measured up from y = 0, over bark and leaves alike; vertices below 0 do not count,
  // and a tree without vertices has height 0.
  float top = 0;
  for (const TreeVertex& v : tree.barkVertices) top = std::max(top, v.position.y);
  for (const TreeVertex& v : tree.leafVertices) top = std::max(top, v.position.y);
  std::printf("depth %d branches %d leaves %d\n", settings.maxDepth, tree.branchCount,
              tree.leafCount);
  std::printf("bark vertices %zu triangles %zu\n", tree.barkVertices.size(),
              tree.barkIndices.size() / 3);
  std::printf("leaf vertices %zu triangles %zu\n", tree.leafVertices.size(),
              tree.leafIndices.size() / 3);
  std::printf("height %g sphere %g %g %g radius %g\n", top, tree.sphere.centre.x,
              tree.sphere.centre.y, tree.sphere.centre.z, tree.sphere.radius);
  return 0;
}

Command tree{"tree", "INI [SEED]   what a tree INI file grows into (seed 80000 by default)",
             Tree};

}  // namespace
