#include "files/image.h"

#include <string>

#include "files/paths.h"

namespace {

using Reader = int32_t (*)(std::span<const uint8_t>, Image&);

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

int32_t Image::Read(std::string_view path) {
  Reader reader;
  if (path.empty() || !FindReader(path, reader)) return kEFail;
  std::string data;
  if (!paths::ReadFile(path, data)) return kEFail;
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  Image result;
  if (reader) {
    if (reader(bytes, result) != 0) return kEFail;
  } else {
    bool read = false;
    for (Reader r : {DecodeBmp, DecodePng, DecodeTga}) {
      result = Image();
      if (r(bytes, result) == 0) {
        read = true;
        break;
      }
    }
    if (!read) return kEFail;
  }
  *this = std::move(result);
  return 0;
}
