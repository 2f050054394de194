#include "audio/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "files/paths.h"

namespace {

// Music volume 5 on a scale of 0 to 100.
constexpr int kMusicVolume = MIX_MAX_VOLUME * 5 / 100;
// The one channel effects play on.
constexpr int kEffectsChannel = 0;

int openStreams = 0;
int audioUsers = 0;  // MusicPlayer and SoundBank share one output

bool OpenAudio() {
  if (audioUsers > 0) {
    ++audioUsers;
    return true;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
      Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 1024) != 0) {
    // No audio device: fall back to the silent driver so the rest still works.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 1024) != 0)
      return false;
  }
  Mix_AllocateChannels(1);
  ++audioUsers;
  return true;
}

void CloseAudio() {
  if (audioUsers == 0 || --audioUsers > 0) return;
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

MusicPlayer::~MusicPlayer() { Release(); }

bool MusicPlayer::Init() {
  if (!audioOpen) audioOpen = OpenAudio();
  if (audioOpen) Mix_VolumeMusic(kMusicVolume);
  return true;
}

void MusicPlayer::Play(std::string_view gamePath) {
  if (stream) {
    Mix_FreeMusic(stream);
    stream = nullptr;
    --openStreams;
  }
  if (!audioOpen) return;
  stream = Mix_LoadMUS(paths::Resolve(gamePath).c_str());
  if (!stream) return;
  ++openStreams;
  Mix_PlayMusic(stream, 0);
}

void MusicPlayer::Pause() {
  if (stream) Mix_PauseMusic();
}

void MusicPlayer::Release() {
  if (stream) {
    Mix_HaltMusic();
    Mix_FreeMusic(stream);
    stream = nullptr;
    --openStreams;
  }
  if (audioOpen) {
    CloseAudio();
    audioOpen = false;
  }
}

int MusicPlayer::OpenStreams() { return openStreams; }

SoundBank::~SoundBank() { ReleaseAll(); }

bool SoundBank::Init() {
  // Restoring the window runs the start-up again; weapons keep the slots of
  // their sounds, so what is loaded stays.
  if (audioOpen) return true;
  ReleaseAll();
  audioOpen = OpenAudio();
  return true;
}

void SoundBank::ReleaseAll() {
  if (audioOpen) Mix_HaltChannel(kEffectsChannel);
  for (Entry& e : slots) {
    if (e.chunk) Mix_FreeChunk(e.chunk);
    e = Entry{};
  }
  if (audioOpen) {
    CloseAudio();
    audioOpen = false;
  }
}

int SoundBank::Find(std::string_view fileName) const {
  for (int i = 0; i < kSlots; ++i)
    if (slots[i].chunk && paths::EqualsIgnoreCase(slots[i].fileName, fileName)) return i;
  return -1;
}

int SoundBank::Load(std::string_view fileName) {
  if (!audioOpen) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].chunk) continue;
    // The mixer leaks the file it was handed to close when it cannot decode
    // it; closing it here leaks nothing.
    SDL_RWops* file = SDL_RWFromFile(paths::Resolve(fileName).c_str(), "rb");
    if (!file) return -1;
    Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 0);
    SDL_RWclose(file);
    if (!chunk) return -1;
    slots[i] = Entry{chunk, std::string(fileName)};
    return i;
  }
  return -1;
}

int SoundBank::FindOrLoad(std::string_view fileName) {
  int slot = Find(fileName);
  return slot >= 0 ? slot : Load(fileName);
}

void SoundBank::Play(int slot) {
  if (slot < 0 || slot >= kSlots || !slots[slot].chunk) return;
  Mix_PlayChannel(kEffectsChannel, slots[slot].chunk, 0);
  lastPlayed = slot;
  ++playCount;
}
