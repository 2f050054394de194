// PNG files through libpng, from memory. Every image arrives as 8-bit
// blue, green, red, alpha; images without alpha get 255.
#include <png.h>

#include <cstring>
#include <new>
#include <string>

#include "files/image.h"

namespace {

// libpng reports errors by longjmp: everything the read fills lives here,
// outside the function that calls setjmp, so the jump leaves none of it
// indeterminate.
struct PngReadState {
  std::span<const uint8_t> input;
  size_t pos = 0;
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  int width = 0;
  int height = 0;
  std::string* why = nullptr;
};

[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

void PngReadBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
  if (length > state->input.size() - state->pos) png_error(png, "file ends early");
  std::memcpy(data, state->input.data() + state->pos, length);
  state->pos += length;
}

bool ReadPng(PngReadState& state) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &state, PngReadBytes);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
  if (!ImageSizeFits(width, height, state.why)) png_error(png, "too large");
  // Deflate packs at most 1032 bytes into one, so a file too short to hold the
  // rows it announces is refused before anything is allocated for them.
  const uint64_t storedBytes = uint64_t(height) * (png_get_rowbytes(png, info) + 1);
  if (storedBytes / 1032 > state.input.size() - state.pos) png_error(png, "file too short");
  const bool grey = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand(png);
  if (transparency) png_set_expand(png);
  if (depth == 16) png_set_strip_16(png);
  if (grey) png_set_gray_to_rgb(png);
  // A transparency chunk becomes an alpha channel, so it counts as alpha here.
  if ((colorType & PNG_COLOR_MASK_ALPHA) || transparency)
    png_set_swap_alpha(png);
  else
    png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected row layout");

  const size_t stride = size_t(width) * 4;
  try {
    state.pixels.assign(stride * height, 0);
    state.rows.resize(height);
  } catch (const std::bad_alloc&) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  for (size_t y = 0; y < height; ++y) state.rows[y] = state.pixels.data() + y * stride;
  png_read_image(png, state.rows.data());
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  state.width = int(width);
  state.height = int(height);
  return true;
}

}  // namespace

int32_t DecodePng(std::span<const uint8_t> file, Image& out, std::string* why) {
  if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) return kEFail;
  PngReadState state;
  state.input = file;
  state.pos = 8;
  state.why = why;
  if (!ReadPng(state)) return kEFail;
  // Alpha, red, green, blue in the file's order becomes blue, green, red, alpha.
  for (size_t i = 0; i < state.pixels.size(); i += 4) {
    std::swap(state.pixels[i], state.pixels[i + 3]);
    std::swap(state.pixels[i + 1], state.pixels[i + 2]);
  }
  out.pixels = std::move(state.pixels);
  out.width = state.width;
  out.height = state.height;
  return 0;
}
