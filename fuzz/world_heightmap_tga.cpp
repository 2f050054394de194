// TGA heightmaps through the terrain's load.
#include "heightmap_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadHeightmap(data, size, ".tga");
  return 0;
}
