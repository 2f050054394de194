/*
 * Turns an in-memory image into BMP, PNG or TGA bytes and stores them under a path whose extension
 * picks the format. WriteImage calls one encoder, and each encoder first checks the image and
 * answers bad input with an empty vector, which WriteImage takes as failure. BMP and TGA are a
 * small header followed by the pixel bytes as they lie in memory. PNG goes through libpng, whose
 * callbacks collect the output in a PngWriteState owned by EncodePng.
 */
#include "files/image_write.h"

#include <png.h>

#include <csetjmp>
#include <string>

#include "files/paths.h"

namespace {

// The sign checks come first, so the casts to size_t cannot turn a negative side into a huge one.
// A 2 by 3 image must hold exactly 24 bytes; the encoders index pixels without further checks.
bool IsWellFormed(const Image& image) {
  return image.width > 0 && image.height > 0 && image.width <= kMaxImageSide &&
         image.height <= kMaxImageSide &&
         image.pixels.size() == size_t(image.width) * size_t(image.height) * 4;
}

void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// Low half first, so 54 comes out as the bytes 54, 0, 0, 0 whatever the byte order of the machine.
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}

// BMP and TGA as we write them store the pixels as they are, bottom row first.
void AppendRowsBottomUp(const Image& image, std::vector<uint8_t>& out) {
  const size_t rowBytes = size_t(image.width) * 4;
  // y must stay signed: the loop ends when it reaches -1.
  for (int y = image.height - 1; y >= 0; --y) {
    const uint8_t* row = &image.pixels[size_t(y) * rowBytes];
    out.insert(out.end(), row, row + rowBytes);
  }
}

// libpng reports errors by longjmp; our state lives outside the function that
// calls setjmp so that nothing it owns is left indeterminate by the jump.
struct PngWriteState {
  const Image* image = nullptr;
  bool opaque = true;
  std::vector<uint8_t> out;
  // One converted row, sized by EncodePng before WritePng runs; four bytes per pixel is enough for
  // RGB as well.
  std::vector<uint8_t> row;
  bool outOfMemory = false;
};

// libpng does not allow its error handler to return, so this jumps back to the setjmp in WritePng
// and drops the message.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// An exception must not unwind through libpng's C frames, so it ends here as a flag. The jump is
// made only after the catch block has been left, since jumping out of a handler would skip its
// cleanup.
void PngWriteBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
  try {
    state->out.insert(state->out.end(), data, data + length);
  } catch (...) {
    state->outOfMemory = true;
  }
  if (state->outOfMemory) png_error(png, "out of memory");
}

void PngFlush(png_structp) {}

bool WritePng(PngWriteState& state) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Returns 0 at first and 1 when PngError jumps here from a call below. The locals that follow
  // have no destructors, so the jump skips none.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  const Image& image = *state.image;
  png_set_write_fn(png, &state, PngWriteBytes, PngFlush);
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
               state.opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t channels = state.opaque ? 3 : 4;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* src = &image.pixels[size_t(y) * size_t(image.width) * 4];
    uint8_t* dst = state.row.data();
    for (int x = 0; x < image.width; ++x, src += 4, dst += channels) {
      // Pixels are stored blue, green, red, alpha and PNG wants red first: 10, 20, 30 becomes 30,
      // 20, 10.
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      if (!state.opaque) dst[3] = src[3];
    }
    png_write_row(png, state.row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// A dot before the last separator belongs to a directory: in "..\maps\a" the last dot is at 1 and
// the slash at 7, so there is no extension.
std::string_view Extension(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const Image& image) {
  if (!IsWellFormed(image)) return {};
  const uint32_t dataSize = uint32_t(image.pixels.size());
  // File header plus info header, 54 bytes. A 2 by 2 image has 16 pixel bytes and makes a file of
  // 70. Rows of four-byte pixels already meet BMP's four-byte alignment, so no padding is added.
  const uint32_t dataOffset = 14 + 40;
  std::vector<uint8_t> out;
  out.reserve(dataOffset + dataSize);
  out.push_back('B');
  out.push_back('M');
  PutLe32(out, dataOffset + dataSize);
  PutLe32(out, 0);
  PutLe32(out, dataOffset);
  PutLe32(out, 40);
  PutLe32(out, uint32_t(image.width));
  PutLe32(out, uint32_t(image.height));  // positive: bottom row first
  PutLe16(out, 1);                       // planes
  PutLe16(out, 32);                      // bits per pixel
  PutLe32(out, 0);                       // uncompressed
  PutLe32(out, dataSize);
  PutLe32(out, 2835);  // 72 dots per inch
  PutLe32(out, 2835);
  PutLe32(out, 0);
  PutLe32(out, 0);
  AppendRowsBottomUp(image, out);
  return out;
}

std::vector<uint8_t> EncodePng(const Image& image) {
  if (!IsWellFormed(image)) return {};
  PngWriteState state;
  state.image = &image;
  // Starts at the first alpha byte and steps by pixel; one value other than 255 is enough to keep
  // the alpha channel.
  for (size_t i = 3; i < image.pixels.size(); i += 4) {
    if (image.pixels[i] != 255) {
      state.opaque = false;
      break;
    }
  }
  state.row.resize(size_t(image.width) * 4);
  if (!WritePng(state)) return {};
  // A member is not moved implicitly on return, so without std::move the whole file would be
  // copied.
  return std::move(state.out);
}

std::vector<uint8_t> EncodeTga(const Image& image) {
  if (!IsWellFormed(image)) return {};
  std::vector<uint8_t> out;
  out.reserve(18 + image.pixels.size());
  out.push_back(0);  // no identification field
  out.push_back(0);  // no colour map
  out.push_back(2);  // uncompressed true colour
  PutLe16(out, 0);
  PutLe16(out, 0);
  out.push_back(0);
  PutLe16(out, 0);  // origin
  PutLe16(out, 0);
  PutLe16(out, uint32_t(image.width));
  PutLe16(out, uint32_t(image.height));
  out.push_back(32);
  out.push_back(8);  // 8 alpha bits, bottom-left origin
  AppendRowsBottomUp(image, out);
  return out;
}

bool WriteImage(std::string_view path, const Image& image) {
  std::string_view ext = Extension(path);
  std::vector<uint8_t> bytes;
  if (paths::EqualsIgnoreCase(ext, "bmp")) {
    bytes = EncodeBmp(image);
  } else if (paths::EqualsIgnoreCase(ext, "png")) {
    bytes = EncodePng(image);
  } else if (paths::EqualsIgnoreCase(ext, "tga")) {
    bytes = EncodeTga(image);
  } else {
    return false;
  }
  // Stops before the write, so a failed encode leaves an existing file as it was.
  if (bytes.empty()) return false;
  return paths::WriteFileAtomic(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
