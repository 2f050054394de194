// The on-screen message lines: copied to the console, the newest four kept,
// gone after a few seconds of play, and none at all when turned off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/console_window.h"
#include "ui/message_area.h"

namespace {

std::vector<std::string> Shown(const MessageArea& area) {
  std::vector<std::string> texts;
  for (const MessageArea::Line& line : area.Lines()) texts.push_back(line.text);
  return texts;
}

TEST(MessageArea, ShowsTheNewestLinesForAFewSecondsAndTheConsoleKeepsThem) {
  ConsoleWindow console;
  MessageArea area;
  area.SetConsole(&console);
  area.AddLine("one\n");
  area.AddLine("\n");  // the console's, not the screen's
  area.Advance(2);
  for (const char* text : {"two", "three", "four", "five"}) area.AddLine(text);
  EXPECT_EQ(Shown(area), (std::vector<std::string>{"two", "three", "four", "five"}));
  EXPECT_EQ(console.Line(ConsoleWindow::kLineCount - 6), "one\n");
  EXPECT_EQ(console.Line(ConsoleWindow::kLineCount - 1), "five");

  area.Advance(MessageArea::kShowTime - 0.01f);
  EXPECT_EQ(Shown(area).size(), 4u);
  area.AddLine("six");
  area.Advance(0.02f);
  EXPECT_EQ(Shown(area), std::vector<std::string>{"six"});
  area.Advance(MessageArea::kShowTime);
  EXPECT_TRUE(area.Lines().empty());

  area.enabled = false;
  area.AddLine("seven");
  EXPECT_TRUE(area.Lines().empty());
  EXPECT_EQ(console.Line(ConsoleWindow::kLineCount - 1), "seven");

  // Without a console nothing breaks.
  area.SetConsole(nullptr);
  area.enabled = true;
  area.AddLine("eight");
  EXPECT_EQ(Shown(area), std::vector<std::string>{"eight"});
}

}  // namespace
