// bake GAME_DIR: generates the content that is not text (images, object maps,
// meshes, sounds) into the game directory GAME_DIR, whose bin/ becomes the
// working directory so that the files are named by their game paths. The same bytes every run: the
// generators and the writers run on several threads, but each file is made by
// one of them alone.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include "bake.h"
#include "files/image_write.h"
#include "files/paths.h"

namespace {

bake::Bundle Generate() {
  using Generator = void (*)(bake::Bundle&);
  const Generator generators[] = {bake::BakeTerrain, bake::BakeTextures, bake::BakeSky,
                                  bake::BakeUi, bake::BakeWeapons, bake::BakeSounds,
                                  bake::BakeMusic, bake::BakeAmbience,
                                  bake::BakeCharacters, bake::BakeObjects};
  std::vector<std::future<bake::Bundle>> parts;
  for (Generator generate : generators) {
    parts.push_back(std::async(std::launch::async, [generate] {
      bake::Bundle part;
      generate(part);
      return part;
    }));
  }
  bake::Bundle bundle;
  for (auto& part : parts) bundle.Append(part.get());
  return bundle;
}

// Encodes and writes every file; the number of files that failed.
int Write(const bake::Bundle& bundle) {
  const size_t total = bundle.images.size() + bundle.files.size();
  std::atomic<size_t> next{0};
  std::atomic<int> failures{0};
  auto writer = [&] {
    for (size_t i = next++; i < total; i = next++) {
      bool written;
      const char* path;
      if (i < bundle.images.size()) {
        path = bundle.images[i].path.c_str();
        written = WriteImage(bundle.images[i].path, bundle.images[i].image);
      } else {
        const auto& file = bundle.files[i - bundle.images.size()];
        path = file.path.c_str();
        written = paths::WriteFileAtomic(file.path, file.bytes);
      }
      if (!written) {
        std::fprintf(stderr, "bake: cannot write %s\n", path);
        ++failures;
      }
    }
  };
  std::vector<std::thread> threads;
  unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  for (unsigned t = 0; t < count; ++t) threads.emplace_back(writer);
  for (auto& thread : threads) thread.join();
  return failures;
}

}  // namespace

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
  bake::Bundle bundle = Generate();
  if (Write(bundle) > 0) return 1;
  std::printf("bake: %zu files\n", bundle.images.size() + bundle.files.size());
  return 0;
}
