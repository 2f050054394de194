/*
 * Holds the key and mouse codes bound to each action, answers whether an action is triggered, and
 * reads and writes the bindings in the [controls] section of an INI file. Keys and mouse buttons
 * share one number space: 0 is an empty slot, and codes from kMouseButtonCode up are buttons. The
 * constructor fills in the defaults from kActions, Load then replaces what the file sets, and Save
 * merges the current state into the file's text. The table's order ties it to Action, because both
 * are used as the same index.
 */
#include "input/controls.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "files/ini_file.h"
#include "files/paths.h"
#include "input/input_device.h"

namespace {

constexpr const char* kSection = "controls";

struct ActionInfo {
  // Names the action in the INI file, so changing it orphans bindings already saved.
  const char* key;
  const char* label;
  Controls::Codes defaults;
};

// In the order of Action.
constexpr ActionInfo kActions[kActionCount] = {
    {"walk_forward", "Walk forward", {scan::kW, scan::kUp}},
    {"walk_back", "Walk back", {scan::kS, scan::kDown}},
    {"strafe_left", "Strafe left", {scan::kA, scan::kLeft}},
    {"strafe_right", "Strafe right", {scan::kD, scan::kRight}},
    {"walk_slowly", "Walk slowly", {scan::kLeftShift, scan::kRightShift}},
    {"jump", "Jump", {scan::kSpace, scan::kInsert}},
    {"fire", "Fire", {kMouseButtonCode + 0, 0}},
    {"slow_motion", "Slow motion", {kMouseButtonCode + 1, 0}},
    {"item1", "Item 1", {scan::k1, 0}},
    {"item2", "Item 2", {scan::k2, 0}},
    {"item3", "Item 3", {scan::k3, 0}},
    {"item4", "Item 4", {scan::k4, 0}},
    {"item5", "Item 5", {scan::k5, 0}},
    {"item6", "Item 6", {scan::k6, 0}},
    {"reload", "Reload or restart", {scan::kR, scan::kDelete}},
    {"use", "Use", {scan::kE, 0}},
    {"camera_first_person", "First-person camera", {scan::kF1, 0}},
    {"camera_follow", "Follow camera", {scan::kF2, 0}},
    {"camera_free", "Free camera", {scan::kF3, 0}},
    {"camera_closer", "Camera closer", {scan::kPageDown, 0}},
    {"camera_farther", "Camera farther", {scan::kPageUp, 0}},
    {"screenshot", "Screenshot", {scan::kF5, 0}},
    {"menu", "Menu", {scan::kEscape, 0}},
    {"console", "Console", {scan::kGrave, 0}},
};

// The position is the button number added to kMouseButtonCode, so "Mouse Middle" is button 2.
// These spellings are also what the INI file holds.
constexpr const char* kMouseNames[] = {"Mouse Left", "Mouse Right", "Mouse Middle", "Mouse 4"};

const ActionInfo& Info(Action action) { return kActions[static_cast<size_t>(action)]; }

std::string_view Trim(std::string_view s) {
  const size_t start = s.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return s.substr(start, s.find_last_not_of(" \t") - start + 1);
}

// %g keeps six significant digits and drops trailing zeros, so 0.1f is written as 0.1 and 1 as 1.
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

}  // namespace

Controls::Controls() {
  for (int i = 0; i < kActionCount; ++i) codes[static_cast<size_t>(i)] = kActions[i].defaults;
}

// Clears the code from the action's other slot first, so an action never gets the same code twice
// through here: with {W, Up}, binding W to slot 1 gives {0, W}. Code 0 empties the slot. Other
// actions that use the code keep it; Conflicts finds them.
void Controls::Bind(Action action, int slot, int code) {
  if (slot < 0 || slot >= kSlots) return;
  Codes& c = codes[static_cast<size_t>(action)];
  for (int& held : c)
    if (code != 0 && held == code) held = 0;
  c[static_cast<size_t>(slot)] = code;
}

// Without the test for 0, code 0 would match every action that has an empty slot.
bool Controls::Matches(Action action, int code) const {
  const Codes& c = CodesOf(action);
  return code != 0 && std::find(c.begin(), c.end(), code) != c.end();
}

bool Controls::Held(Action action, const InputDevice& input) const {
  for (int code : CodesOf(action)) {
    // Button codes are shifted back to plain button numbers before the device is asked; an empty
    // slot is skipped.
    if (code >= kMouseButtonCode ? input.IsButtonDown(code - kMouseButtonCode)
                                 : code != 0 && input.IsKeyDown(code))
      return true;
  }
  return false;
}

std::vector<Action> Controls::Conflicts(Action action, int code) const {
  std::vector<Action> found;
  for (int i = 0; i < kActionCount; ++i)
    if (static_cast<Action>(i) != action && Matches(static_cast<Action>(i), code))
      found.push_back(static_cast<Action>(i));
  return found;
}

std::string_view Controls::KeyOf(Action action) { return Info(action).key; }

std::string_view Controls::LabelOf(Action action) { return Info(action).label; }

// Gives an empty string for a code without a name, which Save relies on to leave out empty slots.
std::string Controls::CodeName(int code) {
  if (code >= kMouseButtonCode) {
    const size_t button = static_cast<size_t>(code - kMouseButtonCode);
    return button < std::size(kMouseNames) ? kMouseNames[button] : "";
  }
  const int sdl = InputDevice::SdlScancodeOf(code);
  return sdl ? SDL_GetScancodeName(static_cast<SDL_Scancode>(sdl)) : "";
}

int Controls::CodeFromName(std::string_view name) {
  for (size_t i = 0; i < std::size(kMouseNames); ++i)
    if (paths::EqualsIgnoreCase(name, kMouseNames[i])) return kMouseButtonCode + static_cast<int>(i);
  // SDL needs a terminated string, which a string_view does not promise.
  const std::string text(name);
  return InputDevice::ScanCodeOf(SDL_GetScancodeFromName(text.c_str()));
}

// Keys absent from the file leave the current setting alone, so defaults survive a partial file.
// Bad entries are reported through problems when it is given, and loading goes on with the next
// one.
void Controls::Load(std::string_view iniPath, std::vector<std::string>* problems) {
  for (int i = 0; i < kActionCount; ++i) {
    const std::string value = IniFile::ReadString(iniPath, kSection, kActions[i].key);
    if (!IniFile::Found(value)) continue;
    // "W, Up": the codes in slot order; an empty value unbinds the action.
    Codes read{};
    // Advances only for names that are understood, so an unknown name before "Up" leaves "Up" in
    // slot 0. Names beyond the last slot are dropped.
    size_t slot = 0;
    // Tells an empty value, which unbinds, from one whose names were all unknown; both end with
    // slot at 0.
    bool named = false;
    // rest is a view into value. Without a comma, substr takes the whole remainder and the loop
    // ends after that name; blank entries such as the middle one in "W,,Up" are passed over.
    for (std::string_view rest = value;;) {
      const size_t comma = rest.find(',');
      const std::string_view name = Trim(rest.substr(0, comma));
      if (!name.empty()) {
        named = true;
        const int code = CodeFromName(name);
        if (code == 0) {
          if (problems)
            problems->push_back("[controls] " + std::string(kActions[i].key) +
                                ": no key is called '" + std::string(name) + "'");
        } else if (slot < read.size()) {
          read[slot++] = code;
        }
      }
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
    // Only names that mean nothing: the default stands.
    if (slot > 0 || !named) codes[static_cast<size_t>(i)] = read;
  }
  keyNames = IniFile::ReadInt(iniPath, kSection, "key_names", 0) != 0;
  invertPad = IniFile::ReadInt(iniPath, kSection, "invert_pad", 0) != 0;
  auto scale = [&](const char* key, float& out) {
    // ReadNumber gives 0 for an absent key as well, so without this test each missing scale would
    // be reported as a problem.
    if (!IniFile::Found(IniFile::ReadString(iniPath, kSection, key))) return;
    const double v = IniFile::ReadNumber(iniPath, kSection, key);
    if (v > 0 && v <= 100)
      out = static_cast<float>(v);
    else if (problems)
      problems->push_back(std::string("[controls] ") + key + ": expected a number above 0");
  };
  scale("mouse_scale_x", mouseScaleX);
  scale("mouse_scale_y", mouseScaleY);
  scale("pad_look_scale", padLookScale);
}

// Edits the text in memory key by key and writes it once at the end, so the file's other sections
// and comment lines stay.
bool Controls::Save(std::string_view iniPath, std::string* why) const {
  // A missing file is written new; one that cannot be read is left alone.
  std::string text;
  // A failed read with no file there falls through with empty text, and SetValue then creates the
  // section.
  if (!paths::ReadFile(iniPath, text, why) && paths::FileExists(iniPath)) return false;
  auto set = [&](std::string_view key, const std::string& value) {
    // SetValue gives nothing when it refuses a name or value; the text then stays as it was.
    if (std::optional<std::string> next = IniFile::SetValue(text, kSection, key, value))
      text = std::move(*next);
  };
  for (int i = 0; i < kActionCount; ++i) {
    std::string names;
    for (int code : codes[static_cast<size_t>(i)]) {
      const std::string name = CodeName(code);
      // Empty slots take no place in the list: {0, Up} is written as "Up", which Load puts into
      // slot 0. With both slots empty the value is empty, and Load reads that as unbound.
      if (name.empty()) continue;
      if (!names.empty()) names += ", ";
      names += name;
    }
    set(kActions[i].key, names);
  }
  set("key_names", keyNames ? "1" : "0");
  set("invert_pad", invertPad ? "1" : "0");
  set("mouse_scale_x", Number(mouseScaleX));
  set("mouse_scale_y", Number(mouseScaleY));
  set("pad_look_scale", Number(padLookScale));
  return paths::WriteFileAtomic(iniPath, text, why);
}
