// Console input from typed characters and key presses: the caret and the input
// line must stay consistent whatever arrives, and entered lines come out whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ui/console_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ConsoleWindow console;
  console.SetCallback([](const UiEvent& e) {
    if (e.text.empty() || e.text.back() != '\n') std::abort();
    return 0;
  });
  console.SetState(kFocusSelf);
  for (size_t i = 0; i + 1 < size; i += 2) {
    // Even bytes choose: a typed character (key -1) or a key press.
    if (data[i] & 1)
      console.OnKey(data[i + 1], -1);
    else
      console.OnKey(0, data[i + 1]);
    const int caret = console.Caret();
    if (caret < 0 || caret > static_cast<int>(console.InputLine().size())) std::abort();
    if (console.InputText().size() < console.InputLine().size() + 2) std::abort();
  }
  return 0;
}
