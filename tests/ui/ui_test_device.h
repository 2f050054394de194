// Shared by the interface tests: a device, the skin fixture and probes.
#pragma once

#include <memory>

#include "render/graphics_device.h"
#include "files/image_write.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"
#include "support/test_device.h"
#include "ui/ui_window.h"

inline const char* kFixtureSkin =
    "[general]\n"
    "font=Tahoma\n"
    "title=..\\art\\ui\\title.bmp\n"
    "title_a=..\\art\\ui\\opaque.bmp\n"
    "cursor=..\\art\\ui\\cursor.bmp\n"
    "cursor_a=..\\art\\ui\\opaque.bmp\n"
    "[button]\n"
    "normal_background=..\\art\\ui\\button.bmp\n"
    "normal_background_a=..\\art\\ui\\opaque.bmp\n"
    "pressed_background=..\\art\\ui\\pressed.bmp\n"
    "pressed_background_a=..\\art\\ui\\opaque.bmp\n"
    "font=Tahoma\n"
    "[consolebox]\n"
    "background=..\\art\\ui\\console.bmp\n"
    "background_a=..\\art\\ui\\opaque.bmp\n"
    "inactive_background=..\\art\\ui\\inactive.bmp\n"
    "inactive_background_a=..\\art\\ui\\opaque.bmp\n";

// Solid 8 x 8 images; colours as 0xAARRGGBB.
inline void WriteSolidImage(const char* gamePath, uint32_t colour) {
  WriteImage(gamePath, MakeImage(8, 8, [colour](int, int) { return colour; }));
}

inline void WriteFixtureSkin(const TempGameDir& dir) {
  dir.Write("art/ui/userinterface.ini", kFixtureSkin);
  WriteSolidImage("..\\art\\ui\\button.bmp", 0xFFC00000);
  WriteSolidImage("..\\art\\ui\\pressed.bmp", 0xFF00C000);
  WriteSolidImage("..\\art\\ui\\console.bmp", 0xFF0000C0);
  WriteSolidImage("..\\art\\ui\\inactive.bmp", 0xFF404040);
  WriteSolidImage("..\\art\\ui\\title.bmp", 0xFF808000);
  WriteSolidImage("..\\art\\ui\\cursor.bmp", 0xFFFFFF00);
  // Bitmaps carry no alpha of their own: the white alpha map makes them opaque.
  WriteSolidImage("..\\art\\ui\\opaque.bmp", 0xFFFFFFFF);
}

// A device of the chosen back end with a back buffer of that size.
inline std::unique_ptr<GraphicsDevice> MakeTestDevice(int width, int height,
                                                      RendererKind kind = RendererKind::Null) {
  auto device = std::make_unique<GraphicsDevice>();
  if (CreateTestDevice(*device, width, height, kind) != 0) return nullptr;
  return device;
}

inline UiRect CurrentViewport(GraphicsDevice& device) {
  const Viewport& v = device.Backend().GetViewport();
  return {v.x, v.y, v.x + v.width, v.y + v.height};
}
