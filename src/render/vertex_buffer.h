// The geometry wrappers every drawing part uses: a vertex buffer with its
// format, stride and primitive type, drawn through GraphicsDevice::DrawBuffers.
#pragma once

#include <cstdint>
#include <memory>

#include "render/render_backend.h"

class GraphicsDevice;

// Primitives that `count` vertices or indices make: line list halves,
// strips and fans lose 2, triangle lists divide by 3, points stay.
int PrimitivesForVertices(PrimitiveType type, int count);

class VertexBuffer {
 public:
  // Replaces any previous buffer. On failure writes " on VertexBuffer::Init"
  // to the error report and returns false, holding no buffer.
  bool Init(GraphicsDevice* device, uint32_t fvf, int stride, int vertexCount,
            bool dynamicPoints, bool dynamic, PrimitiveType type);
  void Release();

  // The whole buffer (discard for buffers rewritten every frame); nullptr
  // without a buffer.
  void* Lock(bool discard = false);
  void Unlock();

  GpuBuffer* Buffer() const { return buffer.get(); }
  GraphicsDevice* Device() const { return device; }
  PrimitiveType Type() const { return type; }
  int VertexCount() const { return vertexCount; }
  int PrimitiveCount() const { return primitiveCount; }
  uint32_t Fvf() const { return fvf; }
  int Stride() const { return stride; }

 private:
  std::unique_ptr<GpuBuffer> buffer;
  PrimitiveType type = PrimitiveType::TriangleList;
  int vertexCount = 0;
  int primitiveCount = 0;
  GraphicsDevice* device = nullptr;
  uint32_t fvf = 0;
  int stride = 0;
};
