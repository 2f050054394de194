// Lines for the player while he plays: what scripts print and what the game
// announces stay on screen for a few seconds, newest at the bottom, under the
// top left corner. Every line also goes to the console, which keeps its own
// copy; scripts print here as their owner.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "script/script_manager.h"

class ConsoleWindow;
class FontTable;
class GraphicsDevice;

class MessageArea : public ScriptOwner {
 public:
  // Seconds of play a line stays, the last of them fading.
  static constexpr float kShowTime = 5.0f;
  static constexpr float kFadeTime = 1.0f;
  static constexpr int kMaxLines = 4;

  void SetConsole(ConsoleWindow* target) { console = target; }
  // To the console, and on screen unless turned off. Blank lines only go to
  // the console.
  void AddLine(std::string_view text) override;
  void SetShowInput(bool show) override;
  // Lines age with the game's time: a paused game keeps them.
  void Advance(float dt);
  // White with a dark shadow, sized by the screen height.
  void Draw(GraphicsDevice& device, FontTable& fonts) const;

  struct Line {
    std::string text;
    float age = 0;
  };
  const std::deque<Line>& Lines() const { return lines; }
  // [ui] "messages" of the system INI: 0 keeps the screen clear.
  bool enabled = true;

 private:
  ConsoleWindow* console = nullptr;
  std::deque<Line> lines;
};
