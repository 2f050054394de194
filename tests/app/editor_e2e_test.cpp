// The level editor as a level maker uses it, on a copy of the canyon in
// offscreen OpenGL: the ground raised under the pointer, a gunman found in the
// type list, placed there and turned with the wheel, the level saved with
// Ctrl+S; then gametool reads the new height and the gunman from the saved
// files, and the game, loading the saved level, stands him there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/console_replay.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr float kMapSide = 256 * 8;  // the canyon: 256 samples, 8 units apart

// Where the pointer works at 1024 x 768 with the editor's window on the left:
// the ground in front of the camera, the type filter and its first match.
constexpr const char* kGround = "700 450";
constexpr const char* kFilter = "140 378";
constexpr const char* kFirstMatch = "100 399";

class EditorE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    game = InstallGame(dir, {"art", "system", "scripts"});
    // The level is saved over: a copy of the shipped one, not a link to it.
    fs::copy(fs::path(DistProgram("game")).parent_path().parent_path() / "maps", dir.Root() / "maps",
             fs::copy_options::recursive);
  }

  ProgramResult Game(const std::vector<std::string>& first, int frames, const std::string& replay) {
    dir.Write("replay.txt", replay);
    std::vector<std::string> args = first;
    for (const std::string& a : {std::string("--windowed"), std::string("--mode"), std::string("1024x768"),
                                 std::string("--frames"), std::to_string(frames),
                                 std::string("--fixed-dt"), std::string("0.05"),
                                 std::string("--replay"), (dir.Root() / "replay.txt").string()})
      args.push_back(a);
    return RunProgram(game, args, {{}, 300});
  }

  float Height(float x, float z) {
    ProgramResult r = RunProgram(DistProgram("gametool"),
                                 {"height", "..\\maps\\canyon.ini", std::to_string(x), std::to_string(z)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return std::stof(r.out);
  }

  TempGameDir dir;
  std::string game;
};

std::string Click(int frame, const char* at) {
  const std::string f = std::to_string(frame), g = std::to_string(frame + 1),
                    h = std::to_string(frame + 2);
  return f + " mouse move " + at + "\n" + g + " button down left " + at + "\n" + h +
         " button up left " + at + "\n";
}

TEST_F(EditorE2e, RaiseTheGroundPlaceAGunmanSaveAndPlayIt) {
  // The brush held over the ground for a second, then the gunman's type
  // found by name and put down where the brush was, and the level saved.
  std::string replay = std::string("10 mouse move ") + kGround + "\n12 button down left " + kGround +
                       "\n32 button up left " + kGround + "\n";
  replay += Click(34, kFilter) + "38 text terrorist\n" + Click(40, kFirstMatch) + Click(44, kGround);
  // Turned by two notches of the wheel, 30 degrees.
  replay += "47 mouse wheel 2\n";
  replay += "48 key down Left Ctrl\n49 key down S\n50 key up S\n51 key up Left Ctrl\n";
  const ProgramResult edit = Game({"--edit", "..\\maps\\canyon.ini"}, 55, replay);
  ASSERT_EQ(edit.exitCode, 0) << edit.err;
  float x = 0, z = 0;
  const size_t placed = edit.out.find("Placed ..\\art\\characters\\terrorist.ini at ");
  ASSERT_NE(placed, std::string::npos) << edit.out;
  ASSERT_EQ(std::sscanf(edit.out.c_str() + placed, "Placed %*s at %f %f", &x, &z), 2) << edit.out;
  ASSERT_NE(edit.out.find("Saved ..\\maps\\canyon.ini"), std::string::npos) << edit.out;

  // The saved ground is higher there than the shipped one.
  const float before = [&] {
    TempGameDir shipped;
    InstallGame(shipped, {"maps"});
    return Height(x, z);
  }();
  const float after = Height(x, z);
  EXPECT_GT(after, before + 10) << "at " << x << ", " << z;

  // The object map lists the gunman there, as fractions of the map, turned.
  ProgramResult dump = RunProgram(DistProgram("gametool"), {"objmap", "dump", "..\\maps\\canyon\\objects.m4d"});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  std::istringstream lines(dump.out);
  std::string line;
  int type = 0, gunmanType = -1, found = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("type ", 0) == 0) {
      if (line == "type ..\\art\\characters\\terrorist.ini") gunmanType = type;
      ++type;
      continue;
    }
    int t = -1, heading = 0;
    float fx = 0, fz = 0;
    if (std::sscanf(line.c_str(), "place %d %f %f %d", &t, &fx, &fz, &heading) != 4 || t != gunmanType)
      continue;
    if (std::fabs(fx * kMapSide - x) < 1 && std::fabs((1 - fz) * kMapSide - z) < 1 && heading == 30)
      ++found;
  }
  ASSERT_GE(gunmanType, 0) << dump.out;
  EXPECT_EQ(found, 1) << dump.out;

  // The game loads the saved level with him standing there, on the new ground.
  dir.Write("replay.txt", "2 key down Escape\n3 key up Escape\n" + TypeAt(5, "objects"));
  const ProgramResult play =
      RunProgram(game, {"--no-launcher", "--renderer", "null", "--mode", "640x480", "--level",
                        "..\\maps\\canyon.ini", "--frames", "12", "--fixed-dt", "0.02", "--replay",
                        (dir.Root() / "replay.txt").string()});
  ASSERT_EQ(play.exitCode, 0) << play.err;
  int standing = 0;
  for (size_t at = play.out.find("enemy \""); at != std::string::npos; at = play.out.find("enemy \"", at + 1)) {
    float ex = 0, ey = 0, ez = 0;
    if (std::sscanf(play.out.c_str() + at, "enemy \"%*[^\"]\" at %f %f %f", &ex, &ey, &ez) != 3 &&
        std::sscanf(play.out.c_str() + at, "enemy \"\" at %f %f %f", &ex, &ey, &ez) != 3)
      continue;
    if (std::fabs(ex - x) < 2 && std::fabs(ez - z) < 2 && std::fabs(ey - after) < 2) ++standing;
  }
  EXPECT_EQ(standing, 1) << play.out;
}

}  // namespace
