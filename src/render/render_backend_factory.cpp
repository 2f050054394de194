/*
 * Chooses the back end at run time: Null draws nothing, any other kind gets OpenGL.
 */
#include "render/gl_backend.h"
#include "render/null_backend.h"
#include "render/render_backend.h"

std::unique_ptr<RenderBackend> MakeRenderBackend(RendererKind kind) {
  if (kind == RendererKind::Null) return MakeNullBackend();
  return MakeGlBackend();
}
