#include "audio/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "files/paths.h"

namespace {

constexpr float kRadiansToDegrees = 57.29578f;

int openStreams = 0;
int audioUsers = 0;  // MusicPlayer and SoundBank share one output

bool OpenAudio() {
  if (audioUsers > 0) {
    ++audioUsers;
    return true;
  }
  // Stereo, so that placed effects can pan.
  auto open = [] {
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 &&
           Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 1024) == 0;
  };
  if (!open()) {
    // No audio device: fall back to the silent driver so the rest still works.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (!open()) return false;
  }
  ++audioUsers;
  return true;
}

void CloseAudio() {
  if (audioUsers == 0 || --audioUsers > 0) return;
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Percent of full loudness on SDL_mixer's scale.
int MixerVolume(int percent) { return std::clamp(percent, 0, 100) * MIX_MAX_VOLUME / 100; }

// The music at its full setting: far under the effects, so shots and voices
// carry over it.
constexpr int kMusicLevel = MIX_MAX_VOLUME * 5 / 100;

// The mixer's channels: the loops first, then the effects, which are grouped
// so that an effect only ever takes an effect's channel.
constexpr int kEffectsGroup = 1;
constexpr int FirstEffectChannel() { return SoundBank::kLoops; }

}  // namespace

MusicPlayer::~MusicPlayer() { Release(); }

bool MusicPlayer::Init() {
  if (!audioOpen) audioOpen = OpenAudio();
  SetVolume(volume);
  return true;
}

void MusicPlayer::SetVolume(int percent) {
  volume = std::clamp(percent, 0, 100);
  if (audioOpen) Mix_VolumeMusic(kMusicLevel * volume / 100);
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
  Mix_PlayMusic(stream, -1);  // round and round until replaced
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
  if (audioOpen) {
    Mix_AllocateChannels(kLoops + kChannels);
    Mix_GroupChannels(FirstEffectChannel(), FirstEffectChannel() + kChannels - 1, kEffectsGroup);
  }
  SetVolume(volume);
  return true;
}

void SoundBank::ReleaseAll() {
  if (audioOpen) Mix_HaltChannel(-1);
  loops = {};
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
  Start(slot, 0, 0);
}

void SoundBank::PlayAt(int slot, Vec3 position, float loudness) {
  if (slot < 0 || slot >= kSlots || !slots[slot].chunk) return;
  Vec3 d = position - listener;
  float distance = Length(d);
  if (distance > kHearingDistance) return;
  loudness = std::clamp(loudness, 0.0f, 1.0f);
  if (distance > kFullLoudnessDistance) loudness *= kFullLoudnessDistance / distance;
  // The direction on the ground, clockwise from straight ahead.
  float s = std::sin(listenerYaw), c = std::cos(listenerYaw);
  float ahead = d.x * s + d.z * c, right = d.x * c - d.z * s;
  int angle = ahead == 0 && right == 0
                  ? 0
                  : int(std::lround(std::atan2(right, ahead) * kRadiansToDegrees));
  Start(slot, angle < 0 ? angle + 360 : angle, int(std::lround(255 * (1 - loudness))));
}

void SoundBank::Start(int slot, int angle, int distance) {
  int channel = Mix_GroupAvailable(kEffectsGroup);
  if (channel < 0) {
    channel = Mix_GroupOldest(kEffectsGroup);
    if (channel < 0) return;
    Mix_HaltChannel(channel);
  }
  // Placed before it starts, so that no part of it sounds unplaced; angle and
  // distance 0 take the placing off.
  Mix_SetPosition(channel, Sint16(angle), Uint8(distance));
  if (Mix_PlayChannel(channel, slots[slot].chunk, 0) < 0) return;
  lastPlayed = slot;
  ++playCount;
}

void SoundBank::SetListener(Vec3 position, float yaw) {
  listener = position;
  listenerYaw = yaw;
}

void SoundBank::SetVolume(int percent) {
  volume = std::clamp(percent, 0, 100);
  if (audioOpen) Mix_MasterVolume(MixerVolume(volume));
}

void SoundBank::SetLoop(int loop, int slot, float loudness) {
  if (loop < 0 || loop >= kLoops) return;
  Loop& l = loops[size_t(loop)];
  loudness = std::clamp(loudness, 0.0f, 1.0f);
  if (slot < 0 || slot >= kSlots || !slots[slot].chunk || loudness == 0) {
    if (l.slot >= 0 && audioOpen) Mix_HaltChannel(loop);
    l = Loop{};
    return;
  }
  if (audioOpen) {
    Mix_Volume(loop, int(std::lround(loudness * MIX_MAX_VOLUME)));
    if (l.slot != slot && Mix_PlayChannel(loop, slots[slot].chunk, -1) < 0) {
      l = Loop{};
      return;
    }
  }
  l = {slot, loudness};
}

int SoundBank::LoopSlot(int loop) const {
  return loop >= 0 && loop < kLoops ? loops[size_t(loop)].slot : -1;
}

float SoundBank::LoopLoudness(int loop) const {
  return loop >= 0 && loop < kLoops ? loops[size_t(loop)].loudness : 0;
}

int SoundBank::Sounding() const {
  if (!audioOpen) return 0;
  int sounding = 0;
  for (int c = FirstEffectChannel(); c < FirstEffectChannel() + kChannels; ++c)
    sounding += Mix_Playing(c);
  return sounding;
}
