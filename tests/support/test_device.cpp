/*
 * Fills in a 32-bit display mode and creates the device windowless, selecting the renderer first.
 */
#include "support/test_device.h"

int CreateTestDevice(GraphicsDevice& device, int width, int height, RendererKind kind,
                     float farPlane) {
  device.SelectRenderer(kind);
  DisplayMode mode;
  mode.width = width;
  mode.height = height;
  mode.bitsPerPixel = 32;
  return device.Create(nullptr, mode, farPlane);
}
