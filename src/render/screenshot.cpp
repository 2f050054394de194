#include "render/screenshot.h"

#include <string>

#include "render/graphics_device.h"
#include "files/image_write.h"
#include "files/ini_file.h"
#include "files/paths.h"
#include "render/texture_loader.h"

namespace {

constexpr std::string_view kCounterFile = "..\\screenshots\\screenshots.ini";
constexpr int kPreviewWidth = 100;
constexpr int kPreviewHeight = 75;

bool SaveBmp(std::string_view path, const Image& image) {
  std::vector<uint8_t> bytes = EncodeBmp(image);
  if (bytes.empty()) return false;
  // WriteFileAtomic creates a missing screenshots folder instead of losing the picture.
  return paths::WriteFileAtomic(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

std::string ScreenshotName(int number) {
  std::string digits = std::to_string(number);
  if (number >= 0 && digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "ss" + digits;
}

std::string TakeNumberedScreenshot(GraphicsDevice& device) {
  int counter = IniFile::ReadInt(kCounterFile, "ssdir", "current_screenshot", 0);
  std::string name = ScreenshotName(counter);
  device.TakeScreenshot(name);
  IniFile::WriteInt(kCounterFile, "ssdir", "current_screenshot", counter + 1);
  return name;
}

void GraphicsDevice::TakeScreenshot(std::string_view name) {
  if (hasDevice) pendingScreenshots.emplace_back(name);
}

void GraphicsDevice::WriteScreenshots() {
  Image frame;
  if (backend->CaptureBackBuffer(frame)) {
    Image preview = ResampleImage(frame, kPreviewWidth, kPreviewHeight);
    for (const std::string& name : pendingScreenshots) {
      SaveBmp("..\\screenshots\\" + name + ".bmp", frame);
      SaveBmp("..\\screenshots\\_" + name + ".bmp", preview);
    }
  }
  pendingScreenshots.clear();
}
