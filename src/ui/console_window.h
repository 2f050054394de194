// The console: the game's message log of 64 lines with an input line under
// it. Entered lines go to the application as text-line events; scripts print
// into it as their owner.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/script_manager.h"
#include "ui/ui_window.h"

class ConsoleWindow : public UiWindow, public ScriptOwner {
 public:
  static constexpr int kLineCount = 64;
  static constexpr uint32_t kBlinkMs = 500;

  ConsoleWindow();

  void LoadSkin() override;
  void ReleaseSkin() override;
  void OnKey(int character, int key) override;
  void DrawSelf(GraphicsDevice& renderer) override;

  // The newest line becomes text; the oldest is dropped.
  void AddLine(std::string_view text) override;
  // Every line becomes empty.
  void ClearLines() { lines.fill({}); }
  // Whether the input line is drawn; a script's end shows it again.
  void SetShowInput(bool show) override { showInput = show; }
  void Submit();
  void ClearInput();
  void Backspace();

  const std::string& Line(int i) const { return lines[static_cast<size_t>(i)]; }
  const std::string& InputLine() const { return caption; }
  int Caret() const { return caret; }
  bool Blink() const { return blink; }
  // The input line as drawn: "> " with the caret bar where it shows.
  std::string InputText() const;
  const std::string& LastLine() const { return lastLine; }

  bool showInput = true;
  bool echo = true;
  // The game's log also goes to standard output, a line each, so that runs
  // without a person can be read.
  bool copyToStdout = false;

 private:
  std::array<std::string, kLineCount> lines;
  int caret = 0;
  uint32_t blinkTime = 0;
  bool blink = false;
  int inactiveBackground = -1;
  std::string lastLine;
};
