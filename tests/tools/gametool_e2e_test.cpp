/*
 * Runs the built gametool as a process of its own and checks its exit code, its two output streams
 * and the files it leaves. The child inherits the working directory, bin/ of the temporary tree,
 * so "..\maps" leads to the tree's maps folder. Several paths differ in letter case from the files
 * on disk, so the runs cover the lookup too.
 */
#include <gtest/gtest.h>

#include "files/image_write.h"
#include "support/image_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

ProgramResult Gametool(const std::vector<std::string>& args) {
  return RunProgram(DistProgram("gametool"), args);
}

class GametoolTest : public ::testing::Test {
 protected:
  // A new fixture object is made for each test, so no files carry over between tests.
  TempGameDir dir;
};

TEST_F(GametoolTest, IniCommandsReadAndWriteAsTheGameDoes) {
  dir.Write("Maps/Canyon.ini",
            "; the canyon\n[Map]\nsize = 256\nscale=2.5e1x\nname=\"Red Canyon\"\n");
  // A missing key or file gives "nostring" with exit code 0. A number is read as far as it goes,
  // so 2.5e1x is 25 and text is 0. The last argument of "int" is the default: it loses to the
  // stored 256 but is used for the missing depth.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"ini", "get", "..\\maps\\canyon.ini", "map", "NAME"}, "Red Canyon\n"},
      {{"ini", "get", "..\\maps\\canyon.ini", "map", "missing"}, "nostring\n"},
      {{"ini", "get", "..\\maps\\nosuch.ini", "map", "name"}, "nostring\n"},
      {{"ini", "number", "..\\maps\\canyon.ini", "map", "scale"}, "25\n"},
      {{"ini", "number", "..\\maps\\canyon.ini", "map", "name"}, "0\n"},
      {{"ini", "int", "..\\maps\\canyon.ini", "map", "size", "7"}, "256\n"},
      {{"ini", "int", "..\\maps\\canyon.ini", "map", "depth", "-7"}, "-7\n"},
  };
  for (const Case& c : cases) {
    ProgramResult r = Gametool(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.args[1] << " " << c.args[4] << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1] << " " << c.args[4];
  }

  // The existing file is changed under its own letter case, and the comment, spacing and quotes
  // must survive.
  ProgramResult set = Gametool({"ini", "set-int", "..\\MAPS\\canyon.ini", "map", "depth", "-5"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(dir.Read("Maps/Canyon.ini"),
            "; the canyon\n[Map]\nsize = 256\nscale=2.5e1x\nname=\"Red Canyon\"\ndepth=-5\n");
  // The tree has no system folder yet, so the tool has to make it.
  ProgramResult created = Gametool({"ini", "set-int", "../system/new.ini", "a", "b", "1"});
  EXPECT_EQ(created.exitCode, 0) << created.err;
  EXPECT_EQ(dir.Read("system/new.ini"), "[a]\nb=1\n");
}

TEST_F(GametoolTest, ImageCommandPrintsTheSizeAndOnePixel) {
  Image picture = MakeImage(
      3, 2, [](int x, int y) { return 0x80000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | 9; });
  ASSERT_TRUE(WriteImage("..\\art\\Picture.png", picture));
  ProgramResult size = Gametool({"image", "..\\ART\\picture.png"});
  EXPECT_EQ(size.exitCode, 0) << size.err;
  EXPECT_EQ(size.out, "3x2\n");
  // Pixel (2, 1) is 0x80020109, printed as blue, green, red, alpha: 9 1 2 128.
  ProgramResult pixel = Gametool({"image", "..\\art\\picture.png", "2", "1"});
  EXPECT_EQ(pixel.exitCode, 0) << pixel.err;
  EXPECT_EQ(pixel.out, "3x2\n9 1 2 128\n");

  // Two bytes are no complete BMP header; the failure must leave standard output empty.
  dir.Write("art/broken.bmp", "BM");
  ProgramResult broken = Gametool({"image", "..\\art\\broken.bmp"});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_EQ(broken.out, "");
  EXPECT_EQ(broken.err, "cannot read image: ..\\art\\broken.bmp\n");
}

TEST_F(GametoolTest, ImageConvertKeepsEveryPixel) {
  // A screenshot's BMP becomes the PNG the README shows, pixel for pixel and
  // opaque: the game reads no alpha from a BMP.
  const Image picture = MakeImage(5, 3, [](int x, int y) { return 0xff000000u | uint32_t(x * 40) << 8 | uint32_t(y * 70); });
  // The largest channel values are 4 * 40 = 160 and 2 * 70 = 140, so neither spills into the next
  // byte.
  ASSERT_TRUE(WriteImage("..\\screenshots\\ss0000.bmp", picture));
  ProgramResult made = Gametool({"image", "convert", "..\\screenshots\\ss0000.bmp", "..\\docs\\shot.png"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  Image back;
  ASSERT_EQ(back.Read("..\\docs\\shot.png"), 0);
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.pixels, picture.pixels);
  ProgramResult unknown = Gametool({"image", "convert", "..\\screenshots\\ss0000.bmp", "shot.jpg"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("shot.jpg"), std::string::npos) << unknown.err;
}

TEST_F(GametoolTest, BadArgumentsGiveOneLineAndExitOne) {
  // A real 1 x 1 image, so that pixel 1, 0 is refused for lying outside the picture and not
  // because the file is missing.
  ASSERT_TRUE(WriteImage("..\\art\\a.tga", MakeImage(1, 1, [](int, int) { return 0u; })));
  const std::vector<std::string> bad[] = {
      {"ini"},
      {"ini", "frobnicate", "f", "s", "k"},
      {"ini", "get", "f", "s"},
      {"ini", "int", "f", "s", "k", "seven"},
      {"ini", "set-int", "f", "s", "k", "1x"},
      {"ini", "set-int", "..\\art", "s", "k", "1"},  // a folder
      {"image"},
      {"image", "..\\art\\a.tga", "1"},
      {"image", "..\\art\\a.tga", "x", "0"},
      {"image", "..\\art\\a.tga", "1", "0"},
      {"nosuchcommand"},
  };
  for (const auto& args : bad) {
    ProgramResult r = Gametool(args);
    EXPECT_EQ(r.exitCode, 1) << args.size() << " args, first " << args[0];
    // Needed before the next check: for an empty string find gives npos and size() - 1 wraps to
    // the same value, so that check would pass.
    ASSERT_FALSE(r.err.empty());
    // The first newline is also the last character, which means exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

}  // namespace
