// Music and sound effects on SDL2_mixer. Music is one stream at a time;
// effects are loaded once per file name into 200 slots and played on 16
// channels, so that shots, steps and voices overlap. An effect is either the
// listener's own (its weapon, its steps) or placed in the world, where it
// fades with the distance from the listener and pans by the direction.
// Beside the effects' channels, three more loop the world's ambience (wind,
// river, rain) at a loudness of their own, never taken by an effect.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "math/math3d.h"

struct _Mix_Music;
struct Mix_Chunk;

class MusicPlayer {
 public:
  // Percent of the music's own level, which sits well under the effects.
  static constexpr int kDefaultVolume = 100;

  ~MusicPlayer();

  // Opens the audio output (22050 Hz, stereo); when no device opens, SDL's
  // silent dummy device, so that every later call still works. Always true.
  bool Init();
  // 0 to 100 percent of the music's level, now and after every Init.
  void SetVolume(int percent);
  int Volume() const { return volume; }
  // Replaces the current stream by one from the file (MP3, OGG, WAV) and
  // starts it; a file that does not open leaves no stream.
  void Play(std::string_view gamePath);
  // Pauses the current stream; nothing without one.
  void Pause();
  // Frees the stream and closes the audio output.
  void Release();

  bool HasStream() const { return stream != nullptr; }
  // Streams opened and not yet freed, over the whole process.
  static int OpenStreams();

 private:
  _Mix_Music* stream = nullptr;
  bool audioOpen = false;
  int volume = kDefaultVolume;
};

class SoundBank {
 public:
  static constexpr int kSlots = 200;
  // Effects sounding at once; one more takes the channel of the oldest.
  static constexpr int kChannels = 16;
  // Channels that loop one sound each, apart from the effects'.
  static constexpr int kLoops = 3;
  // A placed effect this close plays at full loudness; farther away its
  // loudness falls as kFullLoudnessDistance / distance.
  static constexpr float kFullLoudnessDistance = 40.0f;
  // Farther than this a placed effect is not played at all.
  static constexpr float kHearingDistance = 1500.0f;
  static constexpr int kDefaultVolume = 100;  // percent

  ~SoundBank();

  // Releases everything and readies the effects channels; once ready, keeps
  // the loaded sounds. Always true.
  bool Init();
  void ReleaseAll();
  // Slot of the entry loaded from this file name (ignoring letter case), or -1.
  int Find(std::string_view fileName) const;
  // Slot of a new entry, or -1 when the file does not load or all slots are taken.
  int Load(std::string_view fileName);
  int FindOrLoad(std::string_view fileName);
  // Plays the slot's sound as the listener's own: full loudness, centred.
  // Nothing for an empty slot or one outside 0..199.
  void Play(int slot);
  // Plays the slot's sound at a point of the world, as heard from the
  // listener, at loudness (0..1) of what the distance leaves.
  void PlayAt(int slot, Vec3 position, float loudness = 1);
  // Where placed effects are heard from: the camera's eye and heading (yaw in
  // radians, forward (sin yaw, 0, cos yaw)), set every frame.
  void SetListener(Vec3 position, float yaw);
  // 0 to 100 percent of full loudness for every effect, now and after every Init.
  void SetVolume(int percent);
  // Keeps the slot's sound looping on loop channel `loop` (0..kLoops-1) at
  // loudness 0..1; another slot there takes its place, and an empty slot or
  // loudness 0 silences the channel. Nothing for a loop outside 0..kLoops-1.
  void SetLoop(int loop, int slot, float loudness);
  // The slot looping there (or -1) and its loudness (0 when silent).
  int LoopSlot(int loop) const;
  float LoopLoudness(int loop) const;
  // Effects sounding now (not counting the loops).
  int Sounding() const;
  // The slot that last started playing (or -1) and how many plays started:
  // what a test can hear on the silent device.
  int LastPlayed() const { return lastPlayed; }
  int PlayCount() const { return playCount; }

 private:
  struct Entry {
    Mix_Chunk* chunk = nullptr;
    std::string fileName;
  };
  struct Loop {
    int slot = -1;
    float loudness = 0;
  };
  // Starts the slot on a free channel (else the oldest's), placed at angle
  // (degrees clockwise from ahead) and distance (0 near to 255 far).
  void Start(int slot, int angle, int distance);

  std::array<Entry, kSlots> slots{};
  std::array<Loop, kLoops> loops{};
  bool audioOpen = false;
  int volume = kDefaultVolume;
  Vec3 listener;
  float listenerYaw = 0;
  int lastPlayed = -1;
  int playCount = 0;
};
