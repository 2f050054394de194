/*
 * Builds GPU textures from BGRA images on the CPU and resizes images for other uses.
 * CreateTextureFromImage shrinks an oversized image, asks the back end for a texture and passes
 * both to FillTextureLevels, which alternates HalveImage and WriteLevel down the mip chain.
 * ResampleImage stands apart and handles free target sizes.
 */
#include "render/texture_loader.h"

#include <algorithm>
#include <cstring>

namespace {

// Half size (at least 1) with each texel the average of up to 2 x 2 texels.
Image HalveImage(const Image& src) {
  Image dst;
  dst.width = std::max(1, src.width / 2);
  dst.height = std::max(1, src.height / 2);
  dst.pixels.resize(static_cast<size_t>(dst.width) * dst.height * 4);
  for (int y = 0; y < dst.height; ++y) {
    // The clamp lets a side of one texel be sampled twice, so a 1 x 4 image still averages four
    // values. An odd last row or column is dropped: width 5 becomes 2 and uses columns 0 to 3.
    int y0 = std::min(y * 2, src.height - 1), y1 = std::min(y * 2 + 1, src.height - 1);
    for (int x = 0; x < dst.width; ++x) {
      int x0 = std::min(x * 2, src.width - 1), x1 = std::min(x * 2 + 1, src.width - 1);
      const uint8_t* p[4] = {&src.pixels[(static_cast<size_t>(y0) * src.width + x0) * 4],
                             &src.pixels[(static_cast<size_t>(y0) * src.width + x1) * 4],
                             &src.pixels[(static_cast<size_t>(y1) * src.width + x0) * 4],
                             &src.pixels[(static_cast<size_t>(y1) * src.width + x1) * 4]};
      uint8_t* out = &dst.pixels[(static_cast<size_t>(y) * dst.width + x) * 4];
      // Adding 2 rounds to nearest; the largest sum, 1020 + 2, still gives 255.
      for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>((p[0][c] + p[1][c] + p[2][c] + p[3][c] + 2) / 4);
    }
  }
  return dst;
}

void WriteLevel(GpuTexture& texture, int level, const Image& image) {
  LockedRect rect;
  if (!texture.Lock(level, rect)) return;
  int w = std::min(image.width, texture.Width(level));
  int h = std::min(image.height, texture.Height(level));
  TextureFormat format = texture.Format();
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = &image.pixels[static_cast<size_t>(y) * image.width * 4];
    // Rows are found through the pitch, which may be larger than the row's own bytes.
    uint8_t* row = rect.bits + static_cast<size_t>(y) * rect.pitch;
    if (format == TextureFormat::Argb4444) {
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = src + x * 4;
        // Keeps the high four bits of each channel: B 0x12, G 0x34, R 0x56, A 0x78 pack to 0x7531.
        uint16_t t = static_cast<uint16_t>(((p[3] >> 4) << 12) | ((p[2] >> 4) << 8) |
                                           ((p[1] >> 4) << 4) | (p[0] >> 4));
        std::memcpy(row + x * 2, &t, 2);
      }
    } else {
      std::memcpy(row, src, static_cast<size_t>(w) * 4);
      if (format == TextureFormat::Xrgb8888) {
        for (int x = 0; x < w; ++x) row[x * 4 + 3] = 0xFF;
      }
    }
  }
  texture.Unlock(level);
}

}  // namespace

int FullMipLevels(int width, int height) {
  int levels = 1;
  // A 256 x 64 image takes eight halvings of 256 to reach 1, hence nine levels.
  for (int side = std::max(width, height); side > 1; side /= 2) ++levels;
  return levels;
}

bool FillTextureLevels(GpuTexture& texture, const Image& image) {
  // The size test keeps every later row read inside the pixel array.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < static_cast<size_t>(image.width) * image.height * 4) {
    return false;
  }
  Image level = image;
  for (int i = 0; i < texture.Levels(); ++i) {
    if (i > 0) level = HalveImage(level);
    WriteLevel(texture, i, level);
  }
  return true;
}

std::unique_ptr<GpuTexture> CreateTextureFromImage(RenderBackend& backend, const Image& image,
                                                   TextureFormat format) {
  if (image.width <= 0 || image.height <= 0) return nullptr;
  Image top = image;
  // The floor of 1 makes the loop end, as HalveImage never goes below 1.
  int maxSide = std::max(backend.MaxTextureSize(), 1);
  while (top.width > maxSide || top.height > maxSide) top = HalveImage(top);
  auto texture = backend.CreateTexture(top.width, top.height, 0, format, false);
  if (!texture || !FillTextureLevels(*texture, top)) return nullptr;
  return texture;
}

Image ResampleImage(const Image& source, int width, int height) {
  Image out;
  if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0) return out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // The product is 64-bit to avoid overflow. Shrinking 640 rows to 128, row 1 averages rows 5 to
    // 9; when enlarging, sy1 is at least sy0 + 1, so a source row repeats and n is never zero.
    int sy0 = static_cast<int>(static_cast<int64_t>(y) * source.height / height);
    int sy1 = std::max(sy0 + 1, static_cast<int>(static_cast<int64_t>(y + 1) * source.height / height));
    for (int x = 0; x < width; ++x) {
      int sx0 = static_cast<int>(static_cast<int64_t>(x) * source.width / width);
      int sx1 = std::max(sx0 + 1, static_cast<int>(static_cast<int64_t>(x + 1) * source.width / width));
      uint64_t sum[4] = {};
      for (int sy = sy0; sy < sy1; ++sy) {
        const uint8_t* row = &source.pixels[static_cast<size_t>(sy) * source.width * 4];
        for (int sx = sx0; sx < sx1; ++sx) {
          for (int c = 0; c < 4; ++c) sum[c] += row[sx * 4 + c];
        }
      }
      uint64_t n = static_cast<uint64_t>(sy1 - sy0) * (sx1 - sx0);
      uint8_t* o = &out.pixels[(static_cast<size_t>(y) * width + x) * 4];
      for (int c = 0; c < 4; ++c) o[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
    }
  }
  return out;
}
