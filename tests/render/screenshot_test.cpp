/*
 * Runs numbered screenshots on a Null device inside a temporary game folder and checks names,
 * counter and files. A press picks a free number, advances the counter and leaves a capture with
 * the device; the picture and its preview are written at the next Present. Tests that look for new
 * files must therefore present first, and write errors turn up on the device afterwards, not in
 * the result of the press.
 */
#include "render/screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "render/graphics_device.h"
#include "files/image.h"
#include "files/ini_file.h"
#include "support/temp_dir.h"

namespace {

// Four digits are a minimum width, not a limit: 12345 is neither cut nor wrapped.
TEST(Screenshot, NamesArePaddedToFourDigits) {
  struct Case {
    int number;
    const char* name;
  };
  for (Case c : {Case{0, "ss0000"}, Case{7, "ss0007"}, Case{42, "ss0042"}, Case{512, "ss0512"},
                 Case{1000, "ss1000"}, Case{12345, "ss12345"}}) {
    EXPECT_EQ(ScreenshotName(c.number), c.name);
  }
}

// The folder is declared before the device, so it is destroyed after it and outlives whatever the
// device does there.
class ScreenshotTest : public ::testing::Test {
 protected:
  // F5 and the frame it shows presented.
  std::string Take(GraphicsDevice& from) {
    std::string name = PressF5(from);
    from.Present();
    return name;
  }
  std::string PressF5(GraphicsDevice& from) {
    std::string why;
    std::string name = TakeNumberedScreenshot(from, why);
    EXPECT_EQ(why, "") << name;
    return name;
  }
  std::string PressF5() { return PressF5(device); }
  int Counter() {
    // The default of -1 tells a missing counter from one that stands at 0.
    return IniFile::ReadInt("..\\screenshots\\screenshots.ini", "ssdir", "current_screenshot", -1);
  }
  bool Exists(const std::string& file) {
    return std::filesystem::exists(dir.Root() / "screenshots" / file);
  }
  void SetUp() override {
    device.SelectRenderer(RendererKind::Null);
    ASSERT_EQ(device.Create(nullptr, DisplayMode{320, 240, 32, 60, 0, 0}, 100), 0);
    device.Present();
  }
  TempGameDir dir;
  GraphicsDevice device;
};

TEST_F(ScreenshotTest, FirstScreenshotCreatesTheFolderAndTheCounter) {
  ASSERT_FALSE(std::filesystem::exists(dir.Root() / "screenshots"));
  EXPECT_EQ(PressF5(), "ss0000");
  EXPECT_EQ(Counter(), 1);
  // The picture is the frame being drawn: it is read when that frame is presented.
  EXPECT_FALSE(Exists("ss0000.bmp"));
  device.Present();
  Image full, preview;
  ASSERT_EQ(full.Read("..\\screenshots\\ss0000.bmp"), 0);
  ASSERT_EQ(preview.Read("..\\screenshots\\_ss0000.bmp"), 0);
  EXPECT_EQ(full.width, 320);
  EXPECT_EQ(full.height, 240);
  EXPECT_EQ(preview.width, 100);
  // The preview is 100 wide and keeps the proportions: 240 * 100 / 320 = 75.
  EXPECT_EQ(preview.height, 75);
}

TEST_F(ScreenshotTest, EveryPressGivesANewPairAndAFailedCaptureStillCounts) {
  dir.Write("screenshots/screenshots.ini", "[ssdir]\ncurrent_screenshot=41\n");
  // Five presses within one frame must get five numbers although no file exists yet, so the
  // counter has to move at the press itself.
  for (int i = 0; i < 5; ++i) PressF5();
  device.Present();
  for (std::string name : {"ss0041", "ss0042", "ss0043", "ss0044", "ss0045"}) {
    EXPECT_TRUE(Exists(name + ".bmp"));
    EXPECT_TRUE(Exists("_" + name + ".bmp"));
  }
  GraphicsDevice none;  // no device: nothing is captured
  std::string why;
  EXPECT_EQ(TakeNumberedScreenshot(none, why), "ss0046");
  EXPECT_EQ(why, "cannot capture the screen");
  EXPECT_FALSE(Exists("ss0046.bmp"));
  // 41 plus five presses is 46; the failed capture uses up 46 as well.
  EXPECT_EQ(Counter(), 47);
}

TEST_F(ScreenshotTest, ALostOrStaleCounterNeverReplacesAPicture) {
  dir.Write("screenshots/ss0000.bmp", "the player's first picture");
  // A number is taken if either file of its pair exists. 0 has a picture and 1 a preview, so the
  // first free number is 2.
  dir.Write("screenshots/_ss0001.bmp", "a preview whose picture was lost");
  EXPECT_EQ(Take(device), "ss0002") << "no counter file";
  EXPECT_EQ(dir.Read("screenshots/ss0000.bmp"), "the player's first picture");
  EXPECT_EQ(dir.Read("screenshots/_ss0001.bmp"), "a preview whose picture was lost");
  EXPECT_EQ(Counter(), 3);
  dir.Write("screenshots/screenshots.ini", "[ssdir]\ncurrent_screenshot=1\n");
  EXPECT_EQ(Take(device), "ss0003") << "a counter behind the files";
}

TEST_F(ScreenshotTest, TheLastNumberIsFollowedByTheFirstFreeOne) {
  // This is the largest 32-bit int, so the counter goes back to 0 where adding 1 would overflow.
  // The following press finds 0 taken and uses 1.
  dir.Write("screenshots/screenshots.ini", "[ssdir]\ncurrent_screenshot=2147483647\n");
  dir.Write("screenshots/ss0000.bmp", "kept");
  EXPECT_EQ(Take(device), "ss2147483647");
  EXPECT_EQ(Counter(), 0);
  EXPECT_EQ(Take(device), "ss0001");
  EXPECT_EQ(dir.Read("screenshots/ss0000.bmp"), "kept");
}

TEST_F(ScreenshotTest, APictureWhosePreviewCannotBeWrittenIsTakenBackAndSaysWhy) {
  // A directory in the preview's place makes that write fail after the picture's own write, so the
  // picture has to be removed again.
  std::filesystem::create_directories(dir.Root() / "screenshots" / "_ss0000.bmp");
  EXPECT_EQ(Take(device), "ss0000");
  EXPECT_EQ(device.ScreenshotFailures(),
            std::vector<std::string>{
                "ss0000 not saved: cannot write ..\\screenshots\\_ss0000.bmp: Is a directory"});
  EXPECT_FALSE(Exists("ss0000.bmp"));
  EXPECT_EQ(Counter(), 1);
}

}  // namespace
