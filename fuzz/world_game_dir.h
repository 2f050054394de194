// A scratch game directory for the world's fuzz targets: the process works in
// its bin/ so that "..\maps\x" paths land in it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

inline void EnterScratchGameDir() {
  static bool done = false;
  if (done) return;
  done = true;
  char pattern[] = "/tmp/world_fuzz_XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  std::filesystem::path root = pattern;
  std::filesystem::create_directories(root / "bin");
  std::filesystem::create_directories(root / "maps");
  std::filesystem::create_directories(root / "art");
  std::filesystem::current_path(root / "bin");
}

inline void WriteScratch(const char* relative, std::string_view bytes) {
  std::FILE* f = std::fopen(relative, "wb");
  if (!f) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}
