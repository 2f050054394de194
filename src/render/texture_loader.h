// Textures from images: a full mip chain made with a 2 x 2 box filter, and
// the resampling used for small copies of a frame.
#pragma once

#include <memory>
#include <string_view>

#include "files/image.h"
#include "render/render_backend.h"

// Levels of a full chain for a size: 1 + floor(log2(max(w, h))).
int FullMipLevels(int width, int height);

// Image (BGRA, top row first) to a new texture with a full mip chain; nullptr
// when the back end refuses it. Images larger than the back end allows are
// halved until they fit.
std::unique_ptr<GpuTexture> CreateTextureFromImage(RenderBackend& backend, const Image& image,
                                                   TextureFormat format);

// Writes an image into every level of an existing texture (level 0 as is,
// each further level the box-filtered half of the one above).
bool FillTextureLevels(GpuTexture& texture, const Image& image);

// Box-filtered (area-averaging) resample to a new size.
Image ResampleImage(const Image& source, int width, int height);
