/*
 * Blends colours, stores them as pixels, and gathers finished images and raw files for writing.
 * Colours stay unclamped floats through Mix, Scale and Add, so overshoot is cut off just once,
 * when Put turns them into bytes. A pixel is four bytes in the order blue, green, red, alpha, row
 * after row, and the pixel functions share that layout.
 */
#include "canvas.h"

#include <utility>

namespace bake {

namespace {

uint8_t ToByte(float v) {
  if (v <= 0.0f) return 0;
  if (v >= 255.0f) return 255;
  // Adding a half makes the cast round: 12.6 becomes 13, not 12.
  return uint8_t(v + 0.5f);
}

}  // namespace

Rgb Mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(Rgb c, float f) { return {c.r * f, c.g * f, c.b * f}; }

Rgb Add(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

void Bundle::AddImage(std::string path, Image image) {
  images.push_back({std::move(path), std::move(image)});
}

void Bundle::AddFile(std::string path, std::string bytes) {
  files.push_back({std::move(path), std::move(bytes)});
}

void Bundle::Append(Bundle&& other) {
  for (auto& image : other.images) images.push_back(std::move(image));
  for (auto& file : other.files) files.push_back(std::move(file));
}

Image MakeImage(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(size_t(width) * size_t(height) * 4, 0);
  for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  return image;
}

void Put(Image& image, int x, int y, Rgb c, float alpha) {
  // x must be within 0 to width - 1 and y within 0 to height - 1; the index is used as it comes.
  uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
  p[0] = ToByte(c.b);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.r);
  p[3] = ToByte(alpha * 255.0f);
}

void PutGrey(Image& image, int x, int y, int value) {
  uint8_t v = ToByte(float(value));
  uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
  p[0] = p[1] = p[2] = v;
  p[3] = 255;
}

Image AlphaMap(const Image& image) {
  Image map = MakeImage(image.width, image.height);
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    // MakeImage has already set the alpha to 255, so just the colour bytes need filling.
    map.pixels[i] = map.pixels[i + 1] = map.pixels[i + 2] = image.pixels[i + 3];
  }
  return map;
}

}  // namespace bake
