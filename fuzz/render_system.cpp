// The system INI "..\system\system.ini" as the game reads it at start: its
// viewing distance sets up the device, which then draws an empty frame.
#include <cstdint>
#include <string_view>

#include "files/ini_file.h"
#include "fuzz_game_dir.h"
#include "render/graphics_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratchGameDir();
  WriteGameFile("../system/system.ini", {reinterpret_cast<const char*>(data), size});
  const int viewDistance = IniFile::ReadInt("..\\system\\system.ini", "map", "viewdistance", 0);
  GraphicsDevice device;
  device.SelectRenderer(RendererKind::Null);
  DisplayMode mode;
  mode.width = 640;
  mode.height = 480;
  mode.bitsPerPixel = 32;
  if (device.Create(nullptr, mode, float(viewDistance)) != 0) return 0;
  device.Clear();
  device.BeginScene();
  device.EndScene();
  return 0;
}
