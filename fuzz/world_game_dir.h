// A scratch game directory for the world's fuzz targets. libFuzzer keeps its
// corpus in the working directory, so instead of moving there the inputs'
// game paths ("..\maps\x") are rebased onto the scratch folder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

inline const std::string& ScratchRoot() {
  static std::string root = [] {
    char pattern[] = "/tmp/world_fuzz_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    std::filesystem::create_directories(std::filesystem::path(pattern) / "maps");
    std::filesystem::create_directories(std::filesystem::path(pattern) / "art");
    return std::string(pattern) + "/";
  }();
  return root;
}

// Every "..\" or "../" becomes the scratch root.
inline std::string Rebase(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "..\\") == 0 || text.compare(i, 3, "../") == 0) {
      out += ScratchRoot();
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Writes a file under the scratch root ("maps/x.ini") and returns its path.
inline std::string WriteScratch(const char* relative, std::string_view bytes) {
  std::string path = ScratchRoot() + relative;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}
