// The sounds figures make as they walk, fight, pick things up and die, the
// guardian's roar and the interface's sounds, with the files they are read
// from: one row per sound, in the order of the enumeration. A sound of several
// variants is heard from each of its files in turn, so that steps and voices
// do not repeat the same take.
#pragma once

#include <array>
#include <string>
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
  kGunmanHurt, // a gunman struck and still standing
  kDeath,
  kRoar,       // the lake's guardian
  kPickup,     // the player took something
  kClick,      // a button of the interface
  kMenuOpen,
  kMenuClose,
  kCount
};

struct GameSoundFile {
  GameSound sound;
  std::string_view file;  // the first variant's
  int variants = 1;
};

inline constexpr std::array<GameSoundFile, size_t(GameSound::kCount)> kGameSoundFiles{{
    {GameSound::kStepGrass, "..\\art\\sounds\\step_grass.wav", 3},
    {GameSound::kStepRock, "..\\art\\sounds\\step_rock.wav", 3},
    {GameSound::kStepWater, "..\\art\\sounds\\step_water.wav", 3},
    {GameSound::kSwim, "..\\art\\sounds\\swim.wav"},
    {GameSound::kJump, "..\\art\\sounds\\jump.wav"},
    {GameSound::kLand, "..\\art\\sounds\\land.wav"},
    {GameSound::kPain, "..\\art\\sounds\\pain.wav"},
    {GameSound::kHit, "..\\art\\sounds\\hit.wav"},
    {GameSound::kCallOut, "..\\art\\sounds\\call_out.wav", 3},
    {GameSound::kGunmanHurt, "..\\art\\sounds\\gunman_hurt.wav", 2},
    {GameSound::kDeath, "..\\art\\sounds\\death.wav"},
    {GameSound::kRoar, "..\\art\\sounds\\roar.wav", 3},
    {GameSound::kPickup, "..\\art\\sounds\\pickup.wav"},
    {GameSound::kClick, "..\\art\\sounds\\click.wav"},
    {GameSound::kMenuOpen, "..\\art\\sounds\\menu_open.wav"},
    {GameSound::kMenuClose, "..\\art\\sounds\\menu_close.wav"},
}};

// The most variants a sound has.
inline constexpr int kMostVariants = 3;

constexpr bool InEnumerationOrder() {
  for (size_t i = 0; i < kGameSoundFiles.size(); ++i)
    if (size_t(kGameSoundFiles[i].sound) != i || kGameSoundFiles[i].variants < 1 ||
        kGameSoundFiles[i].variants > kMostVariants)
      return false;
  return true;
}
static_assert(InEnumerationOrder(), "kGameSoundFiles has one row per GameSound, in order");

// The file of variant 0, 1, ...: the row's file, then the same name numbered
// from 2 ("roar.wav", "roar2.wav", "roar3.wav").
inline std::string GameSoundVariantFile(const GameSoundFile& row, int variant) {
  if (variant == 0) return std::string(row.file);
  const std::string_view stem = row.file.substr(0, row.file.size() - 4);  // without ".wav"
  return std::string(stem) + std::to_string(variant + 1) + std::string(row.file.substr(stem.size()));
}
