// Sound files as the sound bank loads them (WAV, or whatever the mixer
// recognises), played on the silent driver.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Keeps the audio device open, so that each run's bank opens it cheaply.
  static SoundBank* keeper = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto* b = new SoundBank;
    if (!b->Init()) std::abort();
    return b;
  }();
  (void)keeper;
  static const std::string path = [] {
    char pattern[] = "/tmp/sound_fuzz_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    return std::string(pattern) + "/sound.wav";
  }();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  SoundBank bank;
  if (!bank.Init()) std::abort();
  bank.Play(bank.Load(path));
  return 0;
}
