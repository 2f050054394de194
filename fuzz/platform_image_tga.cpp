// TGA files: any bytes must decode or fail cleanly, and what decodes must
// survive our own writer unchanged.
#include <cstdint>

#include "platform/image.h"
#include "platform/image_write.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Image image;
  if (DecodeTga({data, size}, image) != 0) return 0;
  if (image.width < 1 || image.height < 1 || image.width > kMaxImageSide ||
      image.height > kMaxImageSide ||
      image.pixels.size() != size_t(image.width) * size_t(image.height) * 4)
    __builtin_trap();
  if (image.pixels.size() > (size_t(1) << 22)) return 0;  // keep each run quick
  Image again;
  if (DecodeTga(EncodeTga(image), again) != 0 || again.pixels != image.pixels) __builtin_trap();
  return 0;
}
