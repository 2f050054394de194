// Numbered screenshots in "..\screenshots\", the running number kept in
// "..\screenshots\screenshots.ini" (section "ssdir", key "current_screenshot").
#pragma once

#include <string>

class GraphicsDevice;

// "ss" + the number, zero-padded to four digits: ss0007, ss0512, ss12345.
std::string ScreenshotName(int number);

// The F5 key: takes the screenshot under the first number from the counter on
// whose files do not exist (so that a lost or stale counter never replaces a
// picture), and writes the next number whether or not the capture worked.
// Returns the name used; why is empty on success, else says what failed.
std::string TakeNumberedScreenshot(GraphicsDevice& device, std::string& why);
