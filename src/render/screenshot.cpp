/*
 * Queues screenshots by name and later writes each as a full-size BMP plus a small preview.
 * TakeNumberedScreenshot picks a free number and TakeScreenshot only appends the name;
 * WriteScreenshots does the capture and the file work, so write errors end up in
 * screenshotFailures instead of the requester's why. It has to run once the frame is drawn and
 * before Present, which leaves the back buffer undefined.
 */
#include "render/screenshot.h"

#include <algorithm>
#include <climits>
#include <filesystem>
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

std::string FullPath(std::string_view name) { return "..\\screenshots\\" + std::string(name) + ".bmp"; }
std::string PreviewPath(std::string_view name) { return "..\\screenshots\\_" + std::string(name) + ".bmp"; }

// A preview alone also claims its number, since saving under that number would replace it.
bool Taken(int number) {
  const std::string name = ScreenshotName(number);
  return paths::FileExists(FullPath(name)) || paths::FileExists(PreviewPath(name));
}

// Numbers past the largest int start again at 0; taken numbers are skipped.
int Next(int number) { return number == INT_MAX ? 0 : number + 1; }

bool SaveBmp(std::string_view path, const Image& image, std::string& why) {
  std::vector<uint8_t> bytes = EncodeBmp(image);
  if (bytes.empty()) {
    why = "cannot encode " + std::string(path);
    return false;
  }
  std::string reason;
  // WriteFileAtomic creates a missing screenshots folder instead of losing the picture.
  if (paths::WriteFileAtomic(
          path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
          &reason))
    return true;
  why = "cannot write " + std::string(path) + ": " + reason;
  return false;
}

}  // namespace

std::string ScreenshotName(int number) {
  std::string digits = std::to_string(number);
  if (number >= 0 && digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "ss" + digits;
}

std::string TakeNumberedScreenshot(GraphicsDevice& device, std::string& why) {
  int number = std::max(0, IniFile::ReadInt(kCounterFile, "ssdir", "current_screenshot", 0));
  const int first = number;
  while (Taken(number)) {
    number = Next(number);
    // Back at the starting number, the whole range has been tried; without this test the loop
    // would never end.
    if (number == first) {
      why = "every screenshot number is taken";
      return {};
    }
  }
  std::string name = ScreenshotName(number);
  why.clear();
  if (!device.TakeScreenshot(name, why) && why.empty()) why = "nothing to capture";
  // A queued picture is not on disk yet, so Taken cannot see it; advancing the counter now keeps a
  // second request made before WriteScreenshots from getting the same name.
  if (!IniFile::WriteInt(kCounterFile, "ssdir", "current_screenshot", Next(number))) {
    if (!why.empty()) why += "; ";
    why += "cannot write " + std::string(kCounterFile);
  }
  return name;
}

bool GraphicsDevice::TakeScreenshot(std::string_view name, std::string& why) {
  if (!hasDevice) {
    why = "cannot capture the screen";
    return false;
  }
  pendingScreenshots.emplace_back(name);
  return true;
}

void GraphicsDevice::WriteScreenshots() {
  Image frame;
  const bool captured = backend->CaptureBackBuffer(frame);
  Image preview = captured ? ResampleImage(frame, kPreviewWidth, kPreviewHeight) : Image{};
  for (const std::string& name : pendingScreenshots) {
    std::string why = captured ? "" : "cannot capture the screen";
    // Both files or neither: a picture without its preview is taken back.
    if (captured && SaveBmp(FullPath(name), frame, why)) {
      if (SaveBmp(PreviewPath(name), preview, why)) continue;
      std::error_code ec;
      // The error_code overload keeps a failed removal from throwing; why still holds the
      // preview's error.
      std::filesystem::remove(paths::Resolve(FullPath(name)), ec);
    }
    screenshotFailures.push_back(name + " not saved: " + why);
  }
  // Failed names are dropped too, so nothing is retried on a later call.
  pendingScreenshots.clear();
}
