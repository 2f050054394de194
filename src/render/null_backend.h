// The back end without pixels: buffers and textures keep CPU copies (a lock
// returns them), draws count primitives, a capture gives a black frame.
#pragma once

#include <memory>

#include "render/render_backend.h"

std::unique_ptr<RenderBackend> MakeNullBackend();
