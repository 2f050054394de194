// A scratch game directory for targets whose files have fixed game paths
// ("..\art\ui\userinterface.ini"): made once, with bin/ as the working
// directory (tools/fuzz gives libFuzzer absolute paths, so moving is safe).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

inline void EnterScratchGameDir() {
  static const bool entered = [] {
    char pattern[] = "/tmp/game_fuzz_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    const std::filesystem::path root(pattern);
    for (const char* folder : {"bin", "art/ui", "maps", "scripts", "system"})
      std::filesystem::create_directories(root / folder);
    if (chdir((root / "bin").c_str()) != 0) std::abort();
    return true;
  }();
  (void)entered;
}

// Writes a file relative to the working directory ("../system/system.ini").
inline void WriteGameFile(const char* path, std::string_view bytes) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}
