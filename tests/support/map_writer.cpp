/*
 * Writes the files of a test map: grey height images, and the INI text that names them with the
 * map's other settings. WriteMap does it all from one MapSpec, whose heightmap paths serve both as
 * the places to write and as the values in the INI. A failed write fails the test but leaves just
 * the function it happened in, so WriteMap still goes on to the next file.
 */
#include "support/map_writer.h"

#include <gtest/gtest.h>

#include "files/image_write.h"
#include "files/paths.h"

void WriteHeightImage(std::string_view gamePath, int width, int height,
                      const std::function<uint8_t(int col, int row)>& blue) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(size_t(width) * height * 4);
  for (int i = 0; i < height; ++i)
    for (int col = 0; col < width; ++col) {
      // Image rows run from the top, height-field rows from the bottom: with height 4, image row 0
      // asks for row 3 and image row 3 for row 0.
      uint8_t b = blue(col, height - 1 - i);
      uint8_t* px = &image.pixels[(size_t(i) * width + col) * 4];
      px[0] = px[1] = px[2] = b;
      px[3] = 255;
    }
  ASSERT_TRUE(WriteImage(gamePath, image)) << gamePath;
}

std::string MapIni(const MapSpec& spec) {
  std::string text = "[map]\n";
  // Numbers are never empty as text, so their keys are written even when 0.
  auto key = [&](const char* name, const std::string& value) {
    if (!value.empty()) text += std::string(name) + "=" + value + "\n";
  };
  key("spacing", std::to_string(spec.spacing));
  key("quad_depth", std::to_string(spec.quadDepth));
  key("notsolid", std::to_string(spec.notsolid));
  key("blend", std::to_string(spec.blend));
  key("heightmap", spec.heightmap);
  key("water_heightmap", spec.waterHeightmap);
  key("grass", spec.grass);
  key("grass_a", spec.grassAlpha);
  key("cliff", spec.cliff);
  key("cliff_a", spec.cliffAlpha);
  key("water", spec.water);
  key("water_a", spec.waterAlpha);
  key("objectmap", spec.objectmap);
  key("weather", spec.weather);
  if (!spec.groundImpact.empty()) text += "[particles]\nground_impact=" + spec.groundImpact + "\n";
  return text;
}

void WriteMapIni(std::string_view gamePath, const MapSpec& spec) {
  ASSERT_TRUE(paths::WriteFileAtomic(gamePath, MapIni(spec))) << gamePath;
}

void WriteMap(std::string_view gamePath, MapSpec spec, int width, int height,
              const std::function<uint8_t(int col, int row)>& ground,
              const std::function<uint8_t(int col, int row)>& water) {
  WriteHeightImage(spec.heightmap, width, height, ground);
  WriteHeightImage(spec.waterHeightmap, width, height, water);
  WriteMapIni(gamePath, spec);
}
