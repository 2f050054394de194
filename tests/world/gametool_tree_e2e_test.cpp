// gametool tree as a level maker runs it, on the trees the game ships.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

TEST(GametoolTree, GrowsTheSameTreeForTheSameSeed) {
  TempGameDir dir;
  dir.Write("art/bush.ini", "[tree]\ndepth=3\nbranchsize=10\nshrinkrate=1\nbranchthickness=3\n"
                            "branchleafthreshold=0.5\nleafsize=2\n");
  std::string tool = DistProgram("gametool");
  ProgramResult bush = RunProgram(tool, {"tree", "../art/bush.ini"});
  ASSERT_EQ(bush.exitCode, 0) << bush.err;
  // Straight up (no depth effect): three levels of 10, the leaf cards of the
  // four tips tilted about them.
  EXPECT_EQ(bush.out.substr(0, bush.out.find("height")),
            "depth 3 branches 7 leaves 16\n"
            "bark vertices 48 triangles 84\n"
            "leaf vertices 64 triangles 32\n");
  float height = std::strtof(bush.out.c_str() + bush.out.find("height") + 7, nullptr);
  EXPECT_GE(height, 30);
  EXPECT_LE(height, 31);

  const char* dist = std::getenv("GAME_DIST_DIR");
  ASSERT_NE(dist, nullptr);
  std::string oak = std::string(dist) + "/art/objects/trees/oak.ini";
  ProgramResult first = RunProgram(tool, {"tree", oak, "7"});
  ProgramResult again = RunProgram(tool, {"tree", oak, "7"});
  ProgramResult other = RunProgram(tool, {"tree", oak, "8"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out, again.out);
  EXPECT_NE(first.out, other.out);

  EXPECT_EQ(RunProgram(tool, {"tree", "../art/none.ini"}).exitCode, 1);
  EXPECT_EQ(RunProgram(tool, {"tree", "../art/bush.ini", "x"}).exitCode, 1);
}

}  // namespace
