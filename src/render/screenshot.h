// Numbered screenshots in "..\screenshots\", the running number kept in
// "..\screenshots\screenshots.ini" (section "ssdir", key "current_screenshot").
#pragma once

#include <string>

class GraphicsDevice;

// "ss" + the number, zero-padded to four digits: ss0007, ss0512, ss12345.
std::string ScreenshotName(int number);

// The F5 key: reads the counter, takes the screenshot, writes counter + 1
// whether or not the capture worked. Returns the name used.
std::string TakeNumberedScreenshot(GraphicsDevice& device);
