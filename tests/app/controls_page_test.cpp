// The controls dialog's rows: what they say and what a click and a key do.
#include "app/controls_page.h"

#include <gtest/gtest.h>

#include "input/input_device.h"

namespace {

// Works a ControlsPage directly: Open gives it a set of bindings to edit, Click chooses a row, and
// Press hands a scan code to the row that is waiting. Rows are numbered by Action value, with the
// option rows following from kActionCount on.
int Row(Action action) { return static_cast<int>(action); }

TEST(ControlsPage, AKeyBindsTheFirstSlotOnceAndEscapeCancelsButForTheMenu) {
  ControlsPage page;
  page.Open(Controls());
  page.Click(Row(Action::Jump));
  EXPECT_TRUE(page.Waiting());
  page.Press(scan::kInsert);  // already the second key: now the only one
  EXPECT_FALSE(page.Waiting());
  EXPECT_EQ(page.RowText(Row(Action::Jump)), "Jump: Insert");

  page.Click(Row(Action::Reload));
  page.Press(scan::kEscape);
  EXPECT_EQ(page.RowText(Row(Action::Reload)), "Reload or restart: R, Delete");
  // Menu is moved to F first, so that reading Escape afterwards proves a new binding and not a
  // cancelled one.
  page.Click(Row(Action::Menu));
  page.Press(scan::kF);
  page.Click(Row(Action::Menu));
  page.Press(scan::kEscape);
  EXPECT_EQ(page.RowText(Row(Action::Menu)), "Menu: Escape") << "the menu's own key binds";

  // W stays bound to walking as well; the row only mentions the clash.
  page.Click(Row(Action::Item1));
  page.Press(scan::kW);
  EXPECT_EQ(page.RowText(Row(Action::Item1)), "Item 1: W (also Walk forward)");
  page.Open(Controls());
  EXPECT_EQ(page.RowText(Row(Action::Item1)), "Item 1: 1") << "opening starts over";
}

TEST(ControlsPage, OptionRowsStepRound) {
  ControlsPage page;
  page.Open(Controls());
  const int across = kActionCount, invert = kActionCount + 3, keys = kActionCount + 4;
  // Six clicks from the default go past x4, where the row wraps to x0.25.
  for (const char* want : {"x1.5", "x2", "x3", "x4", "x0.25", "x0.5"}) {
    page.Click(across);
    EXPECT_EQ(page.RowText(across), std::string("Mouse across: ") + want);
  }
  EXPECT_EQ(page.RowText(invert), "Invert stick: off");
  page.Click(invert);
  page.Click(keys);
  EXPECT_EQ(page.RowText(invert), "Invert stick: on");
  EXPECT_EQ(page.RowText(keys), "Keys match: letter");
  EXPECT_TRUE(page.Edited().invertPad && page.Edited().keyNames);
}

}  // namespace
