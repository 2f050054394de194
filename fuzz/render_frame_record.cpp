// Recorded frames: any bytes either decode into a consistent frame, which
// encodes back to the same bytes, or give a reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "render/frame_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RecordedFrame frame;
  std::string error;
  if (DecodeRecordedFrame(bytes, frame, error)) {
    if (EncodeRecordedFrame(frame) != bytes) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
