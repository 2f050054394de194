// What each action of the player controls is bound to, and how the mouse and
// the gamepad are read. Keys are the game's PC scan codes, so a binding names
// a place on the keyboard; the mouse buttons have codes of their own above
// them. Saved in the [controls] section of the system INI.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class InputDevice;

enum class Action {
  WalkForward, WalkBack, StrafeLeft, StrafeRight, WalkSlowly, Jump, Fire, SlowMotion,
  Item1, Item2, Item3, Item4, Item5, Item6, Reload, Use,
  CameraFirstPerson, CameraFollow, CameraFree, CameraCloser, CameraFarther,
  Screenshot, Menu, Console,
  Count
};
inline constexpr int kActionCount = static_cast<int>(Action::Count);

// Mouse button i as a bindable code.
inline constexpr int kMouseButtonCode = 0x100;

class Controls {
 public:
  // Every action has up to this many codes; 0 is an empty slot.
  static constexpr int kSlots = 2;
  using Codes = std::array<int, kSlots>;

  // The game's own keys.
  Controls();

  const Codes& CodesOf(Action action) const { return codes[static_cast<size_t>(action)]; }
  // Puts code into the slot, emptying the action's other slot if it held the
  // same; other actions bound to it keep it (see Conflicts).
  void Bind(Action action, int slot, int code);
  bool Matches(Action action, int code) const;
  // Held now on the keyboard or the mouse.
  bool Held(Action action, const InputDevice& input) const;
  // The other actions also bound to code.
  std::vector<Action> Conflicts(Action action, int code) const;

  // The INI key of an action ("jump") and the name shown for it ("Jump").
  static std::string_view KeyOf(Action action);
  static std::string_view LabelOf(Action action);
  // "W", "Left Shift", "Mouse Left"; empty for 0 or an unknown code.
  static std::string CodeName(int code);
  // 0 when the name means nothing.
  static int CodeFromName(std::string_view name);

  // Reads the [controls] section; absent keys keep their defaults, names that
  // mean nothing are reported in problems and skipped.
  void Load(std::string_view iniPath, std::vector<std::string>* problems = nullptr);
  // Writes the whole section, keeping the rest of the file, in one atomic write.
  bool Save(std::string_view iniPath, std::string* why = nullptr) const;

  // Match keys by the letter they type instead of where they sit.
  bool keyNames = false;
  // Multiply the console's sensitivity, per mouse axis.
  float mouseScaleX = 1, mouseScaleY = 1;
  // The right stick's turn at full deflection is this many times kPadTurnRate.
  float padLookScale = 1;
  bool invertPad = false;

  // Degrees per second of the right stick fully over.
  static constexpr float kPadTurnRate = 180;

 private:
  std::array<Codes, kActionCount> codes{};
};
