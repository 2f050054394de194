// The controls dialog behind the settings: a row for every action with its
// keys and the other actions that share them, then the mouse and pad options.
// It edits a copy of the bindings, which holds once the player saves it.
#pragma once

#include <optional>
#include <string>

#include "input/controls.h"

class ControlsPage {
 public:
  static constexpr int kOptionRows = 5;
  static constexpr int kRows = kActionCount + kOptionRows;

  // Starts over from the bindings in effect.
  void Open(const Controls& from);
  const Controls& Edited() const { return edited; }

  // An action's row waits for the next key or mouse button; an option's row
  // steps to its next value.
  void Click(int row);
  bool Waiting() const { return waiting.has_value(); }
  // While waiting: code becomes the action's first key. Escape cancels,
  // except for the menu, whose key it is.
  void Press(int code);
  void Cancel() { waiting.reset(); }

  // "Jump: Space, Insert", "Use: Space (also Jump)", "Mouse across: x1.5".
  std::string RowText(int row) const;

 private:
  Controls edited;
  std::optional<Action> waiting;
};
