// A graphics device for tests: no window, a 32-bit back buffer of the given size.
#pragma once

#include "render/graphics_device.h"

// Selects the back end and creates the device; GraphicsDevice::Create's result (0 is success).
int CreateTestDevice(GraphicsDevice& device, int width, int height,
                     RendererKind kind = RendererKind::Null, float farPlane = 1000.0f);
