/*
 * Owns one back-end vertex buffer together with the layout and counts needed to draw it. Init
 * allocates it, Lock and Unlock give access to its memory, and Release frees it; the last three do
 * no harm when no buffer is held.
 */
#include "render/vertex_buffer.h"

#include "render/graphics_device.h"

int PrimitivesForVertices(PrimitiveType type, int count) {
  switch (type) {
    case PrimitiveType::PointList: return count;
    case PrimitiveType::LineList: return count / 2;
    case PrimitiveType::LineStrip:
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: return count > 2 ? count - 2 : 0;
    case PrimitiveType::TriangleList: return count / 3;
  }
  return 0;
}

bool VertexBuffer::Init(GraphicsDevice* owner, uint32_t format, int vertexStride, int count,
                        bool dynamicPoints, bool dynamic, PrimitiveType primitive) {
  // Released first, so that every failure below leaves no buffer and zero counts.
  Release();
  device = owner;
  if (!owner || vertexStride <= 0 || count <= 0) {
    if (owner) owner->ReportError(kGfxErrorInvalidCall, " on VertexBuffer::Init");
    return false;
  }
  // dynamicPoints wins when both flags are set.
  BufferUsage usage = dynamicPoints ? BufferUsage::DynamicPoints
                      : dynamic     ? BufferUsage::Dynamic
                                    : BufferUsage::Static;
  buffer = owner->Backend().CreateVertexBuffer(
      static_cast<size_t>(vertexStride) * static_cast<size_t>(count), usage);
  if (!buffer) {
    owner->ReportError(kGfxErrorOutOfVideoMemory, " on VertexBuffer::Init");
    return false;
  }
  stride = vertexStride;
  vertexCount = count;
  fvf = format;
  type = primitive;
  primitiveCount = PrimitivesForVertices(primitive, count);
  return true;
}

void VertexBuffer::Release() {
  // Only the buffer and counts are cleared; device, stride, format and type keep their last
  // values.
  buffer.reset();
  vertexCount = primitiveCount = 0;
}

void* VertexBuffer::Lock(bool discard) { return buffer ? buffer->Lock(0, 0, discard) : nullptr; }

void VertexBuffer::Unlock() {
  if (buffer) buffer->Unlock();
}
