// The sounds figures make as they walk, fight, pick things up and die, and the
// interface's click, with the files they are read from: one row per sound, in
// the order of the enumeration.
#pragma once

#include <array>
#include <string_view>

enum class GameSound {
  kStepGrass,
  kStepRock,   // steep ground and placed objects
  kStepWater,  // wading
  kSwim,       // a stroke
  kJump,
  kLand,       // after a fall
  kPain,       // the player hurt
  kHit,        // the player's shot struck a gunman
  kCallOut,    // a gunman has noticed the player
  kDeath,
  kPickup,     // the player took something
  kClick,      // a button of the interface
  kCount
};

struct GameSoundFile {
  GameSound sound;
  std::string_view file;
};

inline constexpr std::array<GameSoundFile, size_t(GameSound::kCount)> kGameSoundFiles{{
    {GameSound::kStepGrass, "..\\art\\sounds\\step_grass.wav"},
    {GameSound::kStepRock, "..\\art\\sounds\\step_rock.wav"},
    {GameSound::kStepWater, "..\\art\\sounds\\step_water.wav"},
    {GameSound::kSwim, "..\\art\\sounds\\swim.wav"},
    {GameSound::kJump, "..\\art\\sounds\\jump.wav"},
    {GameSound::kLand, "..\\art\\sounds\\land.wav"},
    {GameSound::kPain, "..\\art\\sounds\\pain.wav"},
    {GameSound::kHit, "..\\art\\sounds\\hit.wav"},
    {GameSound::kCallOut, "..\\art\\sounds\\call_out.wav"},
    {GameSound::kDeath, "..\\art\\sounds\\death.wav"},
    {GameSound::kPickup, "..\\art\\sounds\\pickup.wav"},
    {GameSound::kClick, "..\\art\\sounds\\click.wav"},
}};

constexpr bool InEnumerationOrder() {
  for (size_t i = 0; i < kGameSoundFiles.size(); ++i)
    if (size_t(kGameSoundFiles[i].sound) != i) return false;
  return true;
}
static_assert(InEnumerationOrder(), "kGameSoundFiles has one row per GameSound, in order");
