/*
 * Moves the player's settings between the system ini file and a GameSettings, and steps and words
 * them for display. Everything is driven by the rows of kSettings, so reading, writing, stepping
 * and labelling agree on sections, keys and choices.
 */
#include "app/game_settings.h"

#include <algorithm>

#include "files/ini_file.h"
#include "files/paths.h"

namespace {

constexpr const char* kSystemIni = "..\\system\\system.ini";

const SettingInfo& Info(Setting s) { return kSettings[static_cast<size_t>(s)]; }

bool IsOnOff(const SettingInfo& info) { return info.choices == std::vector<int>{0, 1}; }

}  // namespace

// Rows must stand in the order of the Setting enum, because Info uses the enum value as an index.
// Each choices list must ascend for the search in Step.
const std::array<SettingInfo, 7> kSettings = {{
    {Setting::MouseSensitivity, "Mouse sensitivity", "controls", "mouse_sensitivity", 4,
     {1, 2, 3, 4, 5, 6, 8, 10, 12, 16}},
    {Setting::InvertMouse, "Invert mouse", "controls", "invert_mouse", 0, {0, 1}},
    {Setting::FieldOfView, "Field of view", "video", "field_of_view", 60, {45, 60, 75, 90}},
    {Setting::MusicVolume, "Music volume", "sound", "music_volume", 100, {0, 25, 50, 75, 100}},
    {Setting::EffectsVolume, "Effects volume", "sound", "effects_volume", 100, {0, 25, 50, 75, 100}},
    {Setting::InterfaceScale, "Interface scale", "video", "interface_scale", 1, {0, 1}},
    {Setting::Vsync, "Vertical sync", "video", "vsync", 1, {0, 1}},
}};

void GameSettings::Step(Setting s) {
  const std::vector<int>& choices = Info(s).choices;
  // Finds the first choice above the current value, so a value from the file that is no choice
  // still steps sensibly: field of view 70 goes to 75, and 90 goes round to 45.
  auto next = std::upper_bound(choices.begin(), choices.end(), Get(s));
  Set(s, next == choices.end() ? choices.front() : *next);
}

std::string GameSettings::Text(Setting s) const {
  const SettingInfo& info = Info(s);
  const std::string value = IsOnOff(info) ? (Get(s) ? "on" : "off") : std::to_string(Get(s));
  return std::string(info.label) + ": " + value;
}

GameSettings ReadGameSettings() {
  GameSettings settings;
  for (const SettingInfo& info : kSettings) {
    int value = IniFile::ReadInt(kSystemIni, info.section, info.key, info.defaultValue);
    // Off and on are 0 and anything else, as the file's readers always took them.
    if (IsOnOff(info)) value = value != 0;
    settings.Set(info.setting, value);
  }
  return settings;
}

bool WriteGameSettings(const GameSettings& settings) {
  std::string text;
  paths::ReadFile(kSystemIni, text);  // a missing file starts empty
  for (const SettingInfo& info : kSettings) {
    auto changed = IniFile::SetValue(text, info.section, info.key,
                                     std::to_string(settings.Get(info.setting)));
    // Nothing has been written yet, so giving up here leaves the file as it was.
    if (!changed) return false;
    text = std::move(*changed);
  }
  return paths::WriteFileAtomic(kSystemIni, text);
}
