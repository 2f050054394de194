/*
 * Holds 16-bit indices in a buffer made by the owner's back end; Init must succeed before Lock can
 * return memory.
 */
#include "render/index_buffer.h"

#include "render/graphics_device.h"

bool IndexBuffer::Init(GraphicsDevice* owner, int count) {
  Release();
  device = owner;
  if (!owner || count <= 0) {
    if (owner) owner->ReportError(kGfxErrorInvalidCall, " on IndexBuffer::Init");
    return false;
  }
  // Two bytes per index, widened before the multiplication: 300 indices ask for 600 bytes.
  buffer = owner->Backend().CreateIndexBuffer(2 * static_cast<size_t>(count), BufferUsage::Static);
  if (!buffer) {
    owner->ReportError(kGfxErrorOutOfVideoMemory, " on IndexBuffer::Init");
    return false;
  }
  indexCount = count;
  return true;
}

void IndexBuffer::Release() {
  buffer.reset();
  indexCount = 0;
}

uint16_t* IndexBuffer::Lock(bool discard) {
  return buffer ? static_cast<uint16_t*>(buffer->Lock(0, 0, discard)) : nullptr;
}

void IndexBuffer::Unlock() {
  if (buffer) buffer->Unlock();
}
