/*
 * Edits a private copy of the control bindings, row by row. Row numbers run through the actions,
 * then the scales, then the switches, and Click and RowText split them at the same bounds.
 * Clicking an action row sets the waiting action, which the next Press binds or cancels; option
 * rows change at once. Open must come first to load the bindings in effect.
 */
#include "app/controls_page.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "input/input_device.h"

namespace {

// The option rows after the actions: three scales, then two switches.
struct ScaleRow {
  const char* label;
  // A pointer to member lets Click and RowText handle every scale row with the same code.
  float Controls::*field;
};
constexpr ScaleRow kScaleRows[] = {
    {"Mouse across", &Controls::mouseScaleX},
    {"Mouse up and down", &Controls::mouseScaleY},
    {"Stick look", &Controls::padLookScale},
};
// Must stay in ascending order for the upper_bound search in Click.
constexpr float kScales[] = {0.25f, 0.5f, 0.75f, 1, 1.5f, 2, 3, 4};

struct SwitchRow {
  const char* label;
  bool Controls::*field;
  const char* off;
  const char* on;
};
constexpr SwitchRow kSwitchRows[] = {
    {"Invert stick", &Controls::invertPad, "off", "on"},
    {"Keys match", &Controls::keyNames, "place", "letter"},
};
static_assert(std::size(kScaleRows) + std::size(kSwitchRows) == ControlsPage::kOptionRows);

constexpr int kFirstSwitch = kActionCount + static_cast<int>(std::size(kScaleRows));

}  // namespace

void ControlsPage::Open(const Controls& from) {
  edited = from;
  waiting.reset();
}

void ControlsPage::Click(int row) {
  if (row < 0 || row >= kRows) return;
  if (row < kActionCount) {
    waiting = static_cast<Action>(row);
    return;
  }
  waiting.reset();
  if (row < kFirstSwitch) {
    float& scale = edited.*kScaleRows[row - kActionCount].field;
    // Finds the first step above the current value: 1 goes to 1.5, an in-between 1.2 also goes to
    // 1.5, and 4 wraps round to 0.25.
    const float* next = std::upper_bound(std::begin(kScales), std::end(kScales), scale);
    scale = next == std::end(kScales) ? kScales[0] : *next;
  } else {
    bool& on = edited.*kSwitchRows[row - kFirstSwitch].field;
    on = !on;
  }
}

void ControlsPage::Press(int code) {
  // Code 0 is no key, so the row goes on waiting.
  if (!waiting || code == 0) return;
  if (code != scan::kEscape || *waiting == Action::Menu) edited.Bind(*waiting, 0, code);
  waiting.reset();
}

std::string ControlsPage::RowText(int row) const {
  if (row < 0 || row >= kRows) return {};
  if (row >= kFirstSwitch) {
    const SwitchRow& r = kSwitchRows[row - kFirstSwitch];
    return std::string(r.label) + ": " + (edited.*r.field ? r.on : r.off);
  }
  if (row >= kActionCount) {
    const ScaleRow& r = kScaleRows[row - kActionCount];
    char value[16];
    std::snprintf(value, sizeof value, "x%g", static_cast<double>(edited.*r.field));
    return std::string(r.label) + ": " + value;
  }
  const auto action = static_cast<Action>(row);
  std::string text = std::string(Controls::LabelOf(action)) + ": ";
  if (waiting == action) return text + "press a key";
  std::string keys;
  std::vector<Action> others;
  for (int code : edited.CodesOf(action)) {
    const std::string name = Controls::CodeName(code);
    if (name.empty()) continue;
    keys += (keys.empty() ? "" : ", ") + name;
    // Another action is listed once even when it shares several keys with this one.
    for (Action other : edited.Conflicts(action, code))
      if (std::find(others.begin(), others.end(), other) == others.end()) others.push_back(other);
  }
  text += keys.empty() ? "none" : keys;
  for (size_t i = 0; i < others.size(); ++i)
    text += (i == 0 ? " (also " : ", ") + std::string(Controls::LabelOf(others[i]));
  if (!others.empty()) text += ")";
  return text;
}
