// gametool terrain, height and objmap as a level maker runs them.
#include <gtest/gtest.h>

#include "support/map_writer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

TEST(GametoolWorld, TerrainAndHeight) {
  TempGameDir dir;
  MapSpec spec;
  spec.quadDepth = 3;
  // Dry ground at 50 with water at 25 below, except a sunken first column.
  WriteMap("..\\maps\\test.ini", spec, 128, 128,
           [](int c, int) -> uint8_t { return c == 0 ? 0 : 20; },
           [](int, int) -> uint8_t { return 10; });
  std::string tool = DistProgram("gametool");
  ProgramResult terrain = RunProgram(tool, {"terrain", "../maps/test.ini"});
  ASSERT_EQ(terrain.exitCode, 0) << terrain.err;
  // The 128 x 128 cells make 32768 triangles, which flat, steep and blend share out as 32256 + 256
  // + 256. Water is counted apart from them: one column of 128 cells, two triangles each. A leaf
  // spans 32 cells, hence 33 vertices a side and a 4 x 4 grid.
  EXPECT_EQ(terrain.out,
            "map 128 128 spacing 4 quad_depth 3\n"
            "leaves 16 grid 4 4 leafverts 33 33\n"
            // The sunken column's cells are cliff; the cells beside them,
            // from its brink to the flat, blend the two layers.
            "triangles flat 32256 steep 256 water 256 blend 256\n"
            "pool 85 used 20\n");
  // At spacing 4, position 100 falls on column 25, clear of the sunken one, so the ground byte 20
  // comes out as 50 and the water byte 10 as 25: 2.5 units a step.
  ProgramResult ground = RunProgram(tool, {"height", "../maps/test.ini", "100", "100"});
  EXPECT_EQ(ground.out, "50\n");
  ProgramResult water = RunProgram(tool, {"height", "../maps/test.ini", "100", "100", "water"});
  EXPECT_EQ(water.out, "25\n");

  dir.Write("maps/bad.ini", "[map]\nspacing=4\n");
  ProgramResult bad = RunProgram(tool, {"terrain", "../maps/bad.ini"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("quad_depth"), std::string::npos) << bad.err;
}

TEST(GametoolWorld, ObjectMapTextRoundTrip) {
  TempGameDir dir;
  // These fractions are exact in binary, so the dumped text can equal the input character for
  // character.
  const char* text =
      "type ..\\art\\characters\\avatar.ini\n"
      "type ..\\art\\objects\\rock.ini\n"
      "place 0 0.5 0.5 -90 Play\n"
      "place 1 0.125 0.75 45 r1\n";
  dir.Write("bin/level.txt", text);
  std::string tool = DistProgram("gametool");
  ProgramResult built = RunProgram(tool, {"objmap", "build", "level.txt", "level.m4d"});
  ASSERT_EQ(built.exitCode, 0) << built.err;
  // A 12-byte header, two type records of 128 bytes and two placements of 17 make 302 bytes.
  EXPECT_EQ(dir.Read("bin/level.m4d").size(), 12u + 2 * 128 + 2 * 17);
  ProgramResult dumped = RunProgram(tool, {"objmap", "dump", "level.m4d"});
  ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
  EXPECT_EQ(dumped.out, text);

  dir.Write("bin/bad.txt", "type a.ini\nplace 3 0 0 0 x\n");
  ProgramResult bad = RunProgram(tool, {"objmap", "build", "bad.txt", "bad.m4d"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("type 3 of 1"), std::string::npos) << bad.err;
  // The rejected text serves as the garbage too: it does not begin with the M4DO magic that the
  // error must name.
  ProgramResult garbage = RunProgram(tool, {"objmap", "dump", "bad.txt"});
  EXPECT_EQ(garbage.exitCode, 1);
  EXPECT_NE(garbage.err.find("M4DO"), std::string::npos) << garbage.err;
}

}  // namespace
