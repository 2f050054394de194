// The player's settings: one table of what they are, where they live in the
// system settings and which values the settings dialog steps through. Read at
// start (and by the launcher), written back all at once from the dialog.
#pragma once

#include <array>
#include <string>
#include <vector>

enum class Setting {
  MouseSensitivity,
  InvertMouse,
  FieldOfView,
  MusicVolume,
  EffectsVolume,
  InterfaceScale,
  Vsync,
};

struct SettingInfo {
  Setting setting;
  const char* label;    // as the dialog shows it
  const char* section;  // of "..\system\system.ini"
  const char* key;
  int defaultValue;
  std::vector<int> choices;  // what a click steps through; {0, 1} is off and on
};

extern const std::array<SettingInfo, 7> kSettings;

class GameSettings {
 public:
  int Get(Setting s) const { return values[static_cast<size_t>(s)]; }
  void Set(Setting s, int value) { values[static_cast<size_t>(s)] = value; }
  // The next of the setting's choices after its value, round to the first.
  void Step(Setting s);
  // "Label: value", with off and on for the settings that are either.
  std::string Text(Setting s) const;

 private:
  std::array<int, kSettings.size()> values{};
};

// Every setting from the system settings, the default where a key is absent.
GameSettings ReadGameSettings();
// Every setting into the system settings, other lines kept, in one rewrite
// through a temporary file; false when the file cannot be written.
bool WriteGameSettings(const GameSettings& settings);
