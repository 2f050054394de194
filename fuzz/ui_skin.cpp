// The skin INI "..\art\ui\userinterface.ini": the interface starts on it (its
// pictures, fonts and console) and draws a frame on the Null back end.
#include <cstdint>
#include <string_view>

#include "fuzz_game_dir.h"
#include "render/graphics_device.h"
#include "ui/font_table.h"
#include "ui/ui_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratchGameDir();
  WriteGameFile("../art/ui/userinterface.ini", {reinterpret_cast<const char*>(data), size});
  GraphicsDevice device;
  device.SelectRenderer(RendererKind::Null);
  DisplayMode mode;
  mode.width = 640;
  mode.height = 480;
  mode.bitsPerPixel = 32;
  if (device.Create(nullptr, mode, 1000) != 0) __builtin_trap();
  FontTable fonts;
  fonts.SetDevice(&device);
  UiManager ui;
  ui.Init(device, fonts, [](const UiEvent&) { return 0; });
  ui.Print("a line");
  ui.Draw(device);
  return 0;
}
