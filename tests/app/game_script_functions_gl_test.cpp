// The script functions that draw: a white image over a cleared screen, read
// back from the offscreen OpenGL device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "files/image.h"
#include "support/image_fixtures.h"
#include "support/started_game.h"
#include "support/temp_dir.h"

namespace {

std::string WhiteBmp(int width, int height) {
  BmpFile bmp;
  bmp.width = width;
  bmp.height = height;
  const std::vector<uint32_t> white(size_t(width) * size_t(height), 0xffffff);
  bmp.data = PackBmpRows(width, height, 24, white);
  return AsText(MakeBmp(bmp));
}

class ScriptDrawingGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("art/white.bmp", WhiteBmp(64, 32));
    dir.Write("art/tall.bmp", WhiteBmp(64, 600));
    ASSERT_TRUE(app.Start(nullptr, WindowedChoice("..\\maps\\none.ini")));
  }

  // Runs the drawing call after ClearScreen; the frame as drawn (UpdateScreen
  // would present it, after which the back buffer is gone).
  Image Draw(const std::string& call) {
    dir.Write("scripts/draw.shil", "ClearScreen();\n" + call + "\n");
    int slot = app.Scripts().Load("..\\scripts\\draw.shil", nullptr);
    GameScript* script = app.Scripts().Script(slot);
    Image frame;
    if (!script) return frame;
    EXPECT_EQ(script->Run(100000), RunResult::Stopped);
    EXPECT_FALSE(script->HadRuntimeError()) << script->ErrorText();
    app.Scripts().Reap(true);
    EXPECT_TRUE(app.Backend().CaptureBackBuffer(frame));
    return frame;
  }

  TempGameDir dir;
  GameApp app;
};

// Grey level of a pixel (the image is white, so every channel agrees).
int Grey(const Image& image, int x, int y) { return int(PixelAt(image, x, y) & 0xff); }

TEST_F(ScriptDrawingGlTest, ImagesLandWhereTheyShouldWithTheirOpacity) {
  struct Probe {
    int x, y, grey;
  };
  struct Case {
    const char* call;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      // 64 x 32 around (320, 240); the opacity is clamped to 255.
      {"DrawImageCentered(\"..\\\\art\\\\white.bmp\", 0, 300);",
       {{320, 240, 255}, {290, 226, 255}, {280, 240, 0}, {360, 240, 0}, {320, 220, 0},
        {320, 260, 0}}},
      // Clamped to 0: nothing shows.
      {"DrawImageCentered(\"..\\\\art\\\\white.bmp\", 0, -5);", {{320, 240, 0}}},
      {"DrawImageCentered(\"..\\\\art\\\\white.bmp\", 0, 128);", {{320, 240, 128}}},
      // Taller than the screen: drawn at half size, 32 x 300.
      {"DrawImageCentered(\"..\\\\art\\\\tall.bmp\", 0, 255);",
       {{330, 240, 255}, {344, 240, 0}, {320, 380, 255}, {320, 400, 0}}},
      {"DrawImageFullscreen(\"..\\\\art\\\\white.bmp\", 0, 255);",
       {{1, 1, 255}, {638, 478, 255}, {320, 240, 255}}},
      {"DrawImageFullscreen(\"..\\\\art\\\\missing.bmp\", 0, 255);", {{320, 240, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Image frame = Draw(c.call);
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    for (const Probe& p : c.probes)
      EXPECT_NEAR(Grey(frame, p.x, p.y), p.grey, 8) << "at " << p.x << ", " << p.y;
  }
}

}  // namespace
