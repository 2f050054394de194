// The OpenGL 3.3 core back end: SDL2 window and context, libepoxy. It draws
// Direct3D 8's fixed-function pipeline with GLSL programs generated from the
// state that shapes them, cached so that a steady frame compiles nothing.
#pragma once

#include <memory>

#include "render/render_backend.h"

// Sets SDL's OpenGL attributes (3.3 core, 24-bit depth). Call before creating
// a window (with SDL_WINDOW_OPENGL) that the back end is to draw into.
void SetGlWindowAttributes();

// Loads SDL's OpenGL library (video must be up) and keeps it for the life of
// the process, so that no window closing unloads Mesa's driver: that would
// strand blocks the driver allocated, which leak checkers then report.
void KeepGlLibraryLoaded();

std::unique_ptr<RenderBackend> MakeGlBackend();
