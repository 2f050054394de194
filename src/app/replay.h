// A replay file: timed input events, one a line, that drive the game (and its
// launcher) through the same paths as a person's keys and mouse. Used by
// tests, benchmarks and bug reports.
//
//   # comment                      blank lines and '#' lines are ignored
//   FRAME key down|up KEYNAME      SDL key names: Escape, Return, W, F5, `, Left ...
//   FRAME text TEXT                typed text: the rest of the line, as it stands
//   FRAME mouse move X Y
//   FRAME mouse wheel N            N notches, away from the user above 0
//   FRAME button down|up left|right X Y
//   FRAME window minimize|restore
//   FRAME window resize W H        the window's client area becomes W x H
//   FRAME pad button down|up BUTTON  SDL controller names: a, b, x, y, start, dpup ...
//   FRAME pad axis AXIS VALUE        leftx, lefty, rightx, righty, lefttrigger,
//                                    righttrigger; -32768 to 32767
//   launcher click LABEL           the launcher's control with this caption
//   launcher key down|up KEYNAME
//   launcher text TEXT
//
// FRAME is the number of the pass of the frame loop (0 is the first; passes
// while the window is minimised count too) before which the event is handled;
// launcher events are handled one per launcher frame, in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ReplayEvent {
  enum class Kind {
    KeyDown, KeyUp, Text, MouseMove, MouseWheel, ButtonDown, ButtonUp, Window, Click,
    PadButtonDown, PadButtonUp, PadAxis
  };
  bool launcher = false;
  int frame = 0;
  Kind kind = Kind::KeyDown;
  int scancode = 0;   // SDL scancode for key events
  int button = 0;     // 0 left, 1 right; the pad's button or axis (SDL numbers)
  int x = 0, y = 0;   // mouse position, the size of a resize, a pad axis value or the wheel's turns
  std::string text;   // typed text, the label to click, or minimize/restore/resize
};

// Parses a replay; false with a one-line reason naming the line on error.
bool ParseReplay(std::string_view source, std::vector<ReplayEvent>& events, std::string& error);
