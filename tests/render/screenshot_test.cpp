#include "render/screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "render/graphics_device.h"
#include "files/image.h"
#include "files/ini_file.h"
#include "support/temp_dir.h"

namespace {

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

class ScreenshotTest : public ::testing::Test {
 protected:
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
  EXPECT_EQ(TakeNumberedScreenshot(device), "ss0000");
  EXPECT_EQ(IniFile::ReadInt("..\\screenshots\\screenshots.ini", "ssdir", "current_screenshot", -1), 1);
  // The picture is the frame being drawn: it is read when that frame is presented.
  EXPECT_FALSE(std::filesystem::exists(dir.Root() / "screenshots" / "ss0000.bmp"));
  device.Present();
  Image full, preview;
  ASSERT_EQ(full.Read("..\\screenshots\\ss0000.bmp"), 0);
  ASSERT_EQ(preview.Read("..\\screenshots\\_ss0000.bmp"), 0);
  EXPECT_EQ(full.width, 320);
  EXPECT_EQ(full.height, 240);
  EXPECT_EQ(preview.width, 100);
  EXPECT_EQ(preview.height, 75);
}

TEST_F(ScreenshotTest, EveryPressGivesANewPairAndAFailedCaptureStillCounts) {
  dir.Write("screenshots/screenshots.ini", "[ssdir]\ncurrent_screenshot=41\n");
  for (int i = 0; i < 5; ++i) TakeNumberedScreenshot(device);
  device.Present();
  for (const char* name : {"ss0041", "ss0042", "ss0043", "ss0044", "ss0045"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.Root() / "screenshots" / (std::string(name) + ".bmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.Root() / "screenshots" / ("_" + std::string(name) + ".bmp")));
  }
  GraphicsDevice none;  // no device: nothing is captured
  EXPECT_EQ(TakeNumberedScreenshot(none), "ss0046");
  none.Present();
  EXPECT_FALSE(std::filesystem::exists(dir.Root() / "screenshots" / "ss0046.bmp"));
  EXPECT_EQ(IniFile::ReadInt("..\\screenshots\\screenshots.ini", "ssdir", "current_screenshot", -1), 47);
}

}  // namespace
