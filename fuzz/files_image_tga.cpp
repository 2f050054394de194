// TGA files through the decoder and back through our writer.
#include "image_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzImageRoundTrip(data, size, DecodeTga, EncodeTga);
}
