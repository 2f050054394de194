/*
 * Picks the null back end when asked for it, OpenGL for other kinds.
 */
#include "platform/gl_backend.h"
#include "platform/null_backend.h"
#include "platform/render_backend.h"

std::unique_ptr<RenderBackend> MakeRenderBackend(RendererKind kind) {
  if (kind == RendererKind::Null) return MakeNullBackend();
  return MakeGlBackend();
}
