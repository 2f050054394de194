// Map fixtures: heightmap images, map INI files and object maps written into a
// test's game directory (see TempGameDir).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Writes a grey BMP at a game path whose blue byte at height-field sample
// (col, row) is blue(col, row); row 0 is the bottom image row (smallest z).
void WriteHeightImage(std::string_view gamePath, int width, int height,
                      const std::function<uint8_t(int col, int row)>& blue);

// The keys of a map INI file; empty strings are left out of the file.
struct MapSpec {
  int spacing = 4;
  int quadDepth = 2;
  int notsolid = 0;
  int blend = 0;
  std::string heightmap = "..\\maps\\height.bmp";
  std::string waterHeightmap = "..\\maps\\water.bmp";
  std::string grass, grassAlpha, cliff, cliffAlpha, water, waterAlpha;
  std::string objectmap;
  std::string weather;
  std::string groundImpact;
};

// The INI text of spec.
std::string MapIni(const MapSpec& spec);
// Writes the map INI at a game path.
void WriteMapIni(std::string_view gamePath, const MapSpec& spec);

// Writes a heightmap and a water heightmap of one size from two functions of
// (col, row), and the map INI naming them.
void WriteMap(std::string_view gamePath, MapSpec spec, int width, int height,
              const std::function<uint8_t(int col, int row)>& ground,
              const std::function<uint8_t(int col, int row)>& water);
