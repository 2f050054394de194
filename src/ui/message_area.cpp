/*
 * Keeps a short queue of recent messages and draws them down the screen from the oldest to the
 * newest. AddLine appends, Advance ages and drops, and Draw only reads, so how long a line stays
 * depends on the time passed to Advance.
 */
#include "ui/message_area.h"

#include <algorithm>

#include "render/graphics_device.h"
#include "ui/console_window.h"
#include "ui/font_table.h"

namespace {

constexpr const char* kFace = "Tahoma";
// A line is this fraction of the screen height.
constexpr int kLinesPerScreen = 30;
constexpr float kMargin = 12;

}  // namespace

void MessageArea::AddLine(std::string_view text) {
  if (console) console->AddLine(text);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (!enabled || text.empty()) return;
  lines.push_back({std::string(text), 0});
  if (lines.size() > kMaxLines) lines.pop_front();
}

void MessageArea::SetShowInput(bool show) {
  if (console) console->SetShowInput(show);
}

void MessageArea::Advance(float dt) {
  // Lines join at the back with age 0 and age together, so the front is always the oldest and
  // checking it is enough.
  for (Line& line : lines) line.age += dt;
  while (!lines.empty() && lines.front().age >= kShowTime) lines.pop_front();
}

void MessageArea::Draw(GraphicsDevice& device, FontTable& fonts) const {
  if (lines.empty()) return;
  // 768 rows give size 25; below 300 rows the floor of 10 applies. The size matters only when the
  // table does not have the face yet.
  const int font = fonts.GetOrCreate(kFace, std::max(device.DisplayHeight() / kLinesPerScreen, 10));
  const float step = static_cast<float>(fonts.LineHeight(font));
  float y = kMargin;
  for (const Line& line : lines) {
    const float left = kShowTime - line.age;
    // With half a second left alpha is 127; with a second or more it is 255.
    const auto alpha = static_cast<uint32_t>(255 * std::clamp(left / kFadeTime, 0.0f, 1.0f));
    // The shadow goes first so that the white text covers it.
    fonts.DrawText(font, kMargin + 1, y + 1, false, alpha << 24, line.text);
    fonts.DrawText(font, kMargin, y, false, (alpha << 24) | 0xFFFFFFu, line.text);
    y += step;
  }
}
