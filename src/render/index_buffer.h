// 16-bit index buffer wrapper.
#pragma once

#include <cstdint>
#include <memory>

#include "render/render_backend.h"

class GraphicsDevice;

class IndexBuffer {
 public:
  // Room for `count` 16-bit indices; false (error report written) on failure.
  bool Init(GraphicsDevice* device, int count);
  void Release();

  uint16_t* Lock(bool discard = false);
  void Unlock();

  GpuBuffer* Buffer() const { return buffer.get(); }
  GraphicsDevice* Device() const { return device; }
  int IndexCount() const { return indexCount; }

 private:
  std::unique_ptr<GpuBuffer> buffer;
  GraphicsDevice* device = nullptr;
  int indexCount = 0;
};
