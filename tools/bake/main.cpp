// bake GAME_DIR: generates the content that is not text (images, object maps)
// into the game directory GAME_DIR, whose bin/ becomes the working directory so
// that the files are named by their game paths. The same bytes every run.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "bake.h"
#include "platform/image_write.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bake GAME_DIR\n");
    return 2;
  }
  std::error_code ec;
  std::filesystem::path bin = std::filesystem::path(argv[1]) / "bin";
  std::filesystem::create_directories(bin, ec);
  if (!ec) std::filesystem::current_path(bin, ec);
  if (ec) {
    std::fprintf(stderr, "bake: cannot enter %s: %s\n", bin.string().c_str(),
                 ec.message().c_str());
    return 1;
  }

  bake::Bundle bundle;
  bake::BakeTerrain(bundle);
  bake::BakeTextures(bundle);
  bake::BakeSky(bundle);
  bake::BakeUi(bundle);

  int failures = 0;
  for (const auto& file : bundle.images) {
    if (!WriteImage(file.path, file.image)) {
      std::fprintf(stderr, "bake: cannot write %s\n", file.path.c_str());
      ++failures;
    }
  }
  for (const auto& file : bundle.files) {
    if (!paths::WriteFileAtomic(file.path, file.bytes)) {
      std::fprintf(stderr, "bake: cannot write %s\n", file.path.c_str());
      ++failures;
    }
  }
  if (failures) return 1;
  std::printf("bake: %zu files\n", bundle.images.size() + bundle.files.size());
  return 0;
}
