#include "files/image.h"

#include <string>

#include "files/paths.h"

namespace {

using Reader = int32_t (*)(std::span<const uint8_t>, Image&, std::string*);

// The reader named by the file name's extension (cut at the first blank, any
// letter case); nullptr for a name without one. Only the last component counts:
// every game path starts with "..\", whose dots are no extension.
bool FindReader(std::string_view path, Reader& reader) {
  size_t nameStart = path.find_last_of("/\\");
  nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
  size_t dot = path.rfind('.');
  reader = nullptr;
  if (dot == std::string_view::npos || dot < nameStart) return true;
  std::string_view ext = path.substr(dot + 1);
  ext = ext.substr(0, ext.find_first_of(" \t\r\n"));
  if (paths::EqualsIgnoreCase(ext, "bmp")) {
    reader = DecodeBmp;
  } else if (paths::EqualsIgnoreCase(ext, "png")) {
    reader = DecodePng;
  } else if (paths::EqualsIgnoreCase(ext, "tga")) {
    reader = DecodeTga;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool ImageSizeFits(int64_t width, int64_t height, std::string* why) {
  if (width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide) return true;
  if (why)
    *why = std::to_string(width) + " x " + std::to_string(height) + " pixels, " +
           (width < 1 || height < 1 ? "an empty picture"
                                    : "more than " + std::to_string(kMaxImageSide) + " on a side");
  return false;
}

int32_t Image::Read(std::string_view path, std::string* why) {
  auto fail = [why](std::string_view reason) {
    if (why) *why = reason;
    return kEFail;
  };
  Reader reader;
  if (path.empty()) return fail("no file name");
  if (!FindReader(path, reader)) return fail("not a BMP, PNG or Targa file name");
  std::string data, unread;
  if (!paths::ReadFile(path, data, &unread)) return fail(unread);
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  Image result;
  std::string tooLarge;
  bool read = false;
  if (reader) {
    read = reader(bytes, result, &tooLarge) == 0;
  } else {
    // Targa has no signature, so any file gets a size from it: the first
    // reader to refuse a size is the one that knew the file.
    for (Reader r : {DecodeBmp, DecodePng, DecodeTga}) {
      result = Image();
      std::string refused;
      if (r(bytes, result, &refused) == 0) {
        read = true;
        break;
      }
      if (tooLarge.empty()) tooLarge = refused;
    }
  }
  if (!read) return fail(tooLarge.empty() ? "damaged or not an image of its kind" : tooLarge);
  *this = std::move(result);
  return 0;
}
