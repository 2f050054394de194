// Music and sound effects on SDL2_mixer. Music is one stream at a time;
// effects are loaded once per file name into 200 slots and played on one
// channel, so a new effect replaces the one still sounding.
#pragma once

#include <array>
#include <string>
#include <string_view>

struct _Mix_Music;
struct Mix_Chunk;

class MusicPlayer {
 public:
  ~MusicPlayer();

  // Opens the audio output (22050 Hz, mono); when no device opens, SDL's
  // silent dummy device, so that every later call still works. Always true.
  bool Init();
  // Replaces the current stream by one from the file (MP3, OGG, WAV) and
  // starts it; a file that does not open leaves no stream.
  void Play(std::string_view gamePath);
  // Pauses the current stream; nothing without one.
  void Pause();
  // Loudness in percent of the game's music level (100 as it comes).
  void SetVolume(int percent);
  int Volume() const { return volume; }
  // Frees the stream and closes the audio output.
  void Release();

  bool HasStream() const { return stream != nullptr; }
  // Streams opened and not yet freed, over the whole process.
  static int OpenStreams();

 private:
  _Mix_Music* stream = nullptr;
  bool audioOpen = false;
  int volume = 100;
};

class SoundBank {
 public:
  static constexpr int kSlots = 200;

  ~SoundBank();

  // Releases everything and readies the effects channel; once ready, keeps
  // the loaded sounds. Always true.
  bool Init();
  void ReleaseAll();
  // Slot of the entry loaded from this file name (ignoring letter case), or -1.
  int Find(std::string_view fileName) const;
  // Slot of a new entry, or -1 when the file does not load or all slots are taken.
  int Load(std::string_view fileName);
  int FindOrLoad(std::string_view fileName);
  // Plays the slot's sound; nothing for an empty slot or one outside 0..199.
  void Play(int slot);
  // Loudness of the effects in percent (100 as they come).
  void SetVolume(int percent);
  int Volume() const { return volume; }
  // The slot that last started playing (or -1) and how many plays started:
  // what a test can hear on the silent device.
  int LastPlayed() const { return lastPlayed; }
  int PlayCount() const { return playCount; }

 private:
  struct Entry {
    Mix_Chunk* chunk = nullptr;
    std::string fileName;
  };
  std::array<Entry, kSlots> slots{};
  bool audioOpen = false;
  int lastPlayed = -1;
  int playCount = 0;
  int volume = 100;
};
