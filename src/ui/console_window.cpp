/*
 * Keeps a rolling log of text lines above an editable input line and draws both. Key presses edit
 * caption at the caret; a carriage return goes to Submit, which logs the text if echo is on,
 * raises the text-line event and then empties the input. The caret has to stay between 0 and
 * caption.size(), because inserting and erasing use it as an index. Typing and backspacing restart
 * the blink timer that DrawSelf advances.
 */
#include "ui/console_window.h"

#include <algorithm>
#include <cstdio>

#include "input/clock.h"
#include "render/graphics_device.h"
#include "ui/font_table.h"
#include "input/key_codes.h"

ConsoleWindow::ConsoleWindow() = default;

void ConsoleWindow::LoadSkin() {
  blinkTime = TimeMs();
  font = LoadSkinFont("tahoma");
  background = LoadSkinTexture("consolebox", "background", "background_a");
  inactiveBackground = LoadSkinTexture("consolebox", "inactive_background", "inactive_background_a");
}

void ConsoleWindow::ReleaseSkin() { blinkTime = TimeMs(); }

void ConsoleWindow::AddLine(std::string_view text) {
  std::move(lines.begin() + 1, lines.end(), lines.begin());
  lines.back() = text;
  if (copyToStdout) {
    // Script output ends its lines itself; one line feed either way.
    std::string_view line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
}

void ConsoleWindow::ClearInput() {
  caret = 0;
  caption.clear();
}

void ConsoleWindow::Backspace() {
  blink = true;
  blinkTime = TimeMs();
  if (caret >= 1) {
    --caret;
    caption.erase(static_cast<size_t>(caret), 1);
  }
}

void ConsoleWindow::OnKey(int character, int key) {
  const int length = static_cast<int>(caption.size());
  // Named keys return from the switch, so a character that arrives with one of them is not
  // inserted.
  switch (key) {
    case vk::kEnd:
      caret = length;
      return;
    case vk::kHome:
      caret = 0;
      return;
    case vk::kLeft:
      caret = std::max(caret - 1, 0);
      return;
    case vk::kRight:
      caret = std::min(caret + 1, length);
      return;
    case vk::kDelete:
      // At the end of the line there is nothing under the caret to delete.
      if (caret < length) caption.erase(static_cast<size_t>(caret), 1);
      return;
    default:
      break;
  }
  if (character == '\b') {
    Backspace();
  } else if (character == '\r') {
    Submit();
  } else if (character >= 1 && character <= 127) {
    blink = true;
    blinkTime = TimeMs();
    caption.insert(static_cast<size_t>(caret), 1, static_cast<char>(character));
    ++caret;
  }
}

void ConsoleWindow::Submit() {
  if (caption.empty()) return;
  if (echo) AddLine(caption);
  lastLine = caption;
  const std::string line = caption + "\n";
  // The input is cleared only after this call, so caption still holds the text while the event is
  // raised.
  RaiseEvent(kUiEventTextLine, line, 0, 0);
  ClearInput();
  blinkTime = TimeMs();
}

std::string ConsoleWindow::InputText() const {
  // The prompt is two characters long, hence caret + 2 below: caption "abc" with caret 1 gives ">
  // a|bc".
  std::string text = "> " + caption;
  // The bar blinks at the end of the line and stays put inside it.
  if (blink || caret < static_cast<int>(caption.size()))
    text.insert(static_cast<size_t>(caret) + 2, 1, '|');
  return text;
}

void ConsoleWindow::DrawSelf(GraphicsDevice& device) {
  const uint32_t now = TimeMs();
  // The unsigned difference stays right when the millisecond clock wraps past zero.
  if (now - blinkTime > kBlinkMs) {
    blinkTime = now;
    blink = !blink;
    if (focusState != kFocusSelf) blink = false;
  }
  const int l = static_cast<int>(left), t = static_cast<int>(top);
  device.DrawScreenRect(l, t, static_cast<int>(right), static_cast<int>(bottom),
                        focusState != kFocusNone ? background : inactiveBackground, false, 255);
  if (!fonts) return;
  const int h = fonts->LineHeight(font);
  const int step = h + 3;
  const float height = relBottom - relY;
  const int first = std::max(0, kLineCount - static_cast<int>(height / static_cast<float>(step) - 1));
  // 66 * h + 192 is 64 * step + 2 * h, so the newest line ends up one step above the input line. A
  // change to kLineCount or to the gap of 3 has to be made here too.
  const float base = top + (height - static_cast<float>(66 * h + 192));
  for (int i = first; i < kLineCount; ++i)
    DrawText(left + 9, base + static_cast<float>(step * i), false, 0xFFFFFFFF,
             lines[static_cast<size_t>(i)]);
  if (showInput) DrawText(left + 9, bottom - static_cast<float>(2 * h), false, 0xFFFFFFFF, InputText());
}
