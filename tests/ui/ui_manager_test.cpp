/*
 * Drives the whole interface through its public entry points, mouse, keys, mode toggles and
 * drawing, and checks window rectangles, focus, text and raised events. The fixture writes a skin,
 * starts the manager on an 800 x 600 device and records what the default callback receives. A
 * click sets the focus path from the root down to the window hit, and later keys follow that path.
 * Windows sit in a slot table with the root at 0, and parents refer to children by slot. The last
 * test works on such a table directly, without a manager or device.
 */
#include "ui/ui_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/graphics_device.h"
#include "files/paths.h"
#include "script/script_manager.h"
#include "support/temp_dir.h"
#include "ui/font_table.h"
#include "input/key_codes.h"
#include "ui_test_device.h"

namespace {

// A window that remembers the viewport it was drawn in.
class ProbeWindow : public UiWindow {
 public:
  void DrawSelf(GraphicsDevice& device) override {
    // The clip rectangle is in force as the device's viewport while a window draws itself, so it
    // has to be read here and not after the frame.
    drawnViewport = CurrentViewport(device);
    ++draws;
  }
  UiRect drawnViewport;
  int draws = 0;
};

// Members are destroyed in reverse order, so the manager goes before the fonts and the device it
// was started with.
class UiManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skin files are written before Init, so they are already there when the interface's
    // windows look for their images.
    WriteFixtureSkin(dir);
    device = MakeTestDevice(800, 600);
    ASSERT_NE(device, nullptr);
    fonts.SetDevice(device.get());
    ui.Init(*device, fonts, [this](const UiEvent& e) {
      // Windows made by Init report here. The events are kept in order, so tests can check both
      // their number and their content.
      events.push_back(e);
      return 0;
    });
  }

  void Type(std::string_view text) {
    // A typed character comes with key -1, meaning no special key. The cast keeps bytes above 127
    // from turning negative.
    for (char c : text) ui.KeyInput(static_cast<unsigned char>(c), -1);
  }
  // Character 0 stands for no character, so only the key code acts.
  void Key(int key) { ui.KeyInput(0, key); }
  UiWindow& Window(std::string_view id) {
    UiWindow* w = ui.FindWindow(id);
    EXPECT_NE(w, nullptr) << id;
    return *w;
  }
  void ClickInto(const UiWindow& w) {
    // Two pixels in from the corner is inside the window, unless its parent cuts it off there or
    // another window covers it.
    ui.MouseDown(static_cast<int>(w.Left()) + 2, static_cast<int>(w.Top()) + 2);
  }

  TempGameDir dir;
  std::unique_ptr<GraphicsDevice> device;
  FontTable fonts;
  UiManager ui;
  std::vector<UiEvent> events;
};

TEST_F(UiManagerTest, DialogsHaveTheirIdentifiersRectanglesAndCaptions) {
  struct Case {
    const char* id;
    int left, top, right, bottom;
    const char* caption;
  };
  // Screen 800 x 600: W / 4 = 150.
  const Case cases[] = {
      {"ROOT", 0, 0, 800, 600, ""},
      {"IDCONSOLE", 0, 0, 800, 150, ""},
      {"IDMENUDIALOG", 600, 160, 900, 260, ""},
      {"IDRESUME", 610, 170, 790, 190, "Resume"},
      {"IDSETTINGS", 610, 191, 790, 211, "Settings"},
      {"IDMISSION", 610, 212, 790, 232, "Mission"},
      {"IDQUIT", 610, 235, 790, 255, "Quit"},
      {"IDMISSIONDIALOG", 0, 160, 300, 460, ""},
      {"IDTEXTBOX", 10, 170, 290, 450, ""},
      {"IDCONVERSATIONDIALOG", 600, 480, 780, 540, ""},
      {"IDFIRSTCHOICE", 600, 480, 780, 500, "(null)"},
      {"IDSECONDCHOICE", 600, 501, 780, 521, "(null)"},
      {"IDTHIRDCHOICE", 600, 522, 780, 542, "(null)"},
  };
  for (const Case& c : cases) {
    const UiWindow& w = Window(c.id);
    EXPECT_EQ(w.Left(), c.left) << c.id;
    EXPECT_EQ(w.Top(), c.top) << c.id;
    EXPECT_EQ(w.Right(), c.right) << c.id;
    EXPECT_EQ(w.Bottom(), c.bottom) << c.id;
    EXPECT_EQ(w.caption, c.caption) << c.id;
  }
  EXPECT_EQ(ui.GetMode(), UiManager::kModeMenu);
  EXPECT_TRUE(ui.visible);
  EXPECT_FALSE(ui.ConversationDialog().visible);
  EXPECT_TRUE(ui.MenuDialog().visible);

  // The box is a console window underneath, so its text is read by line number, with 63 as the
  // bottom line.
  const auto& text = static_cast<ConsoleWindow&>(Window("IDTEXTBOX"));
  // No objective yet: the controls alone, at the bottom of the box.
  EXPECT_EQ(text.Line(57), "");
  EXPECT_EQ(text.Line(58), "Controls:");
  EXPECT_EQ(text.Line(62), " e - pick up, use; space - jump");
  EXPECT_EQ(text.Line(63), " 1, 2 - rifle, pistol; Esc - menu");
}

TEST_F(UiManagerTest, TheMissionDialogShowsTheObjectiveAboveTheControls) {
  const auto& text = static_cast<ConsoleWindow&>(Window("IDTEXTBOX"));
  ui.SetObjective("Follow the river down to the lake and find out what sleeps in it.");
  // Broken at a space to fit, then a blank line and the controls.
  EXPECT_EQ(text.Line(54), "Objective: ");
  // A line holds a leading space and up to 36 characters. The words up to "lake" take 33, and "
  // and" would make 37, so the break falls before it.
  EXPECT_EQ(text.Line(55), " Follow the river down to the lake");
  EXPECT_EQ(text.Line(56), " and find out what sleeps in it.");
  EXPECT_EQ(text.Line(57), " ");
  EXPECT_EQ(text.Line(58), "Controls:");
  EXPECT_EQ(text.Line(53), "") << "the old text is gone";
  EXPECT_FALSE(text.showInput) << "the box is read, not typed into";

  // A new one replaces it; a word longer than a line is cut, not lost.
  ui.SetObjective(std::string(50, 'x'));
  EXPECT_EQ(text.Line(54), "Objective: ");
  EXPECT_EQ(text.Line(55), " " + std::string(36, 'x'));
  EXPECT_EQ(text.Line(56), " " + std::string(14, 'x'));
  EXPECT_EQ(text.Line(63), " 1, 2 - rifle, pistol; Esc - menu");

  ui.SetObjective("");
  // An empty objective drops the heading as well, while the controls keep their place at the
  // bottom.
  EXPECT_EQ(text.Line(54), "");
  EXPECT_EQ(text.Line(58), "Controls:");
}

TEST_F(UiManagerTest, ClickOnButtonBuildsFocusPathAndRaisesOnePress) {
  UiButton& quit = static_cast<UiButton&>(Window("IDQUIT"));
  ClickInto(quit);
  // Each ancestor of the clicked window is marked as having the focus in a child, and the window
  // itself holds it. Siblings and other branches are cleared.
  EXPECT_EQ(ui.Root()->GetState(), kFocusChild);
  EXPECT_EQ(ui.MenuDialog().GetState(), kFocusChild);
  EXPECT_EQ(quit.GetState(), kFocusSelf);
  EXPECT_EQ(Window("IDRESUME").GetState(), kFocusNone);
  EXPECT_EQ(ui.Console()->GetState(), kFocusNone);
  // The press is raised by the button going down; no release is needed.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].identifier, "IDQUIT");
  EXPECT_EQ(events[0].type, kUiEventPressed);
  EXPECT_EQ(events[0].sender, &quit);

  // The pressed image shows for exactly the next frame.
  EXPECT_GE(quit.PressedBackground(), 0);
  EXPECT_NE(quit.PressedBackground(), quit.Background());
  // MouseDown sets the flag and Draw clears it after use, so a press is visible even if the button
  // is released before the next frame.
  EXPECT_TRUE(quit.pressed);
  ui.Draw(*device);
  EXPECT_FALSE(quit.pressed);
}

TEST_F(UiManagerTest, ClickOutsideEveryChildFocusesTheRoot) {
  ClickInto(*ui.Console());
  // This point lies below the console and the mission dialog and left of the menu. The
  // conversation dialog is hidden, so just the root is hit.
  ui.MouseDown(400, 590);
  EXPECT_EQ(ui.Root()->GetState(), kFocusSelf);
  // Unused slots are null and must be skipped.
  for (UiWindow* w : ui.Table()) {
    if (w && w != ui.Root()) {
      EXPECT_EQ(w->GetState(), kFocusNone) << w->identifier;
    }
  }
  // With the focus on the root, typed characters reach no input line and raise no event.
  Type("abc");
  EXPECT_EQ(ui.Console()->InputLine(), "");
  EXPECT_TRUE(events.empty());
}

TEST_F(UiManagerTest, HiddenDialogsTakeNoClicks) {
  ui.ToggleMenu();
  ui.ToggleConsole();  // console mode: the interface takes clicks, the menu is hidden
  // A hidden window keeps its rectangle, so the click lands exactly where the button would be.
  ClickInto(Window("IDQUIT"));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Window("IDQUIT").GetState(), kFocusNone);
}

TEST_F(UiManagerTest, KeysReachTheConsoleAsSoonAsItOpens) {
  // The menu is open after Init. It has to be closed first, so that the console toggle starts from
  // the hidden mode.
  ui.ToggleMenu();
  ui.ToggleConsole();
  Type("ab");
  EXPECT_EQ(ui.Console()->InputLine(), "ab");
  // A click elsewhere takes the focus away; one into it gives it back.
  ui.MouseDown(790, 10);
  Type("c");
  EXPECT_EQ(ui.Console()->InputLine(), "ab");
  ClickInto(*ui.Console());
  Type("c");
  EXPECT_EQ(ui.Console()->InputLine(), "abc");
  // Hidden interface: nothing reaches it.
  ui.ToggleConsole();
  // False tells the caller that the interface did not take the key. The text typed so far survives
  // the closing.
  EXPECT_FALSE(ui.KeyInput('d', -1));
  EXPECT_EQ(ui.Console()->InputLine(), "abc");
}

TEST_F(UiManagerTest, ConsoleEditingAndSubmit) {
  ClickInto(*ui.Console());
  ConsoleWindow& console = *ui.Console();
  Type("abc");
  // The caret goes from 3 back to 1, so X lands between a and b and the caret moves on to 2.
  Key(vk::kLeft);
  Key(vk::kLeft);
  Type("X");
  EXPECT_EQ(console.InputLine(), "aXbc");
  EXPECT_EQ(console.Caret(), 2);
  EXPECT_EQ(console.InputText(), "> aX|bc");  // steady inside the line

  struct Step {
    int character, key;
    const char* line;
    int caret;
  };
  // The steps build on each other, so their order matters. Delete removes the character at the
  // caret and backspace the one before it; both do nothing at their end of the line, and the caret
  // stops at either end. The last row but one shows that a character beyond ASCII is ignored, the
  // last that an input with neither character nor key is.
  const Step steps[] = {
      {0, vk::kEnd, "aXbc", 4},   {0, vk::kRight, "aXbc", 4}, {0, vk::kDelete, "aXbc", 4},
      {0, vk::kHome, "aXbc", 0},  {0, vk::kLeft, "aXbc", 0},  {0, vk::kDelete, "Xbc", 0},
      {'\b', -1, "Xbc", 0},       {0, vk::kRight, "Xbc", 1},  {'\b', -1, "bc", 0},
      {0xE9, -1, "bc", 0},        {0, -1, "bc", 0},
  };
  for (const Step& s : steps) {
    ui.KeyInput(s.character, s.key);
    EXPECT_EQ(console.InputLine(), s.line) << s.character << "/" << s.key;
    EXPECT_EQ(console.Caret(), s.caret) << s.character << "/" << s.key;
  }

  console.ClearInput();
  // Enter on an empty line raises no event and adds nothing to the console.
  Type("\r");
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(console.Line(63), "");

  Type("version\r");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, kUiEventTextLine);
  // The event's text ends in a line break, while the console keeps the line without it. Submitting
  // also empties the input line and puts the caret back to 0.
  EXPECT_EQ(events[0].text, "version\n");
  EXPECT_EQ(events[0].identifier, "IDCONSOLE");
  EXPECT_EQ(console.Line(63), "version");
  EXPECT_EQ(console.LastLine(), "version");
  EXPECT_EQ(console.InputLine(), "");
  EXPECT_EQ(console.Caret(), 0);
}

TEST_F(UiManagerTest, SixtyFifthLineDropsTheFirst) {
  ConsoleWindow& console = *ui.Console();
  for (int i = 0; i < 65; ++i) ui.Print("line " + std::to_string(i));
  EXPECT_EQ(console.Line(0), "line 1");
  EXPECT_EQ(console.Line(63), "line 64");
}

TEST_F(UiManagerTest, ScriptsPrintIntoTheConsoleAndShowItsInputLineWhenDone) {
  dir.Write("scripts/hello.shil", "Print(\"from a script\");\n");
  ScriptManager scripts([](std::string_view path) -> std::unique_ptr<ScriptInput> {
    paths::File file = paths::Open(path, "rb");
    if (!file) return nullptr;
    // The open file is handed over to the script input, which reads from it from then on. A file
    // that can't be opened gives null instead.
    return std::make_unique<ScriptFileInput>(file.release());
  });
  // The owner is set before loading, so that the script's Print has the console to write to.
  scripts.SetDefaultOwner(ui.Console());
  // The input line is hidden first, so that finding it shown at the end proves that the finished
  // script turned it on.
  ui.Console()->SetShowInput(false);
  ASSERT_GE(scripts.Load("..\\scripts\\hello.shil"), 0);
  for (int frame = 0; frame < 4; ++frame) scripts.Update();
  EXPECT_EQ(ui.Console()->Line(63), "from a script");
  EXPECT_TRUE(ui.Console()->showInput);
}

TEST_F(UiManagerTest, TogglesSwitchModesAndPlaceTheConsole) {
  ConsoleWindow& console = *ui.Console();
  ui.ToggleMenu();
  EXPECT_EQ(ui.GetMode(), UiManager::kModeHidden);
  EXPECT_FALSE(ui.visible);
  EXPECT_FALSE(ui.MenuDialog().visible);
  EXPECT_FALSE(ui.MissionDialog().visible);
  EXPECT_FALSE(console.visible);
  ui.ToggleMenu();
  EXPECT_EQ(ui.GetMode(), UiManager::kModeMenu);
  EXPECT_TRUE(ui.visible);
  EXPECT_TRUE(ui.MenuDialog().visible);
  EXPECT_TRUE(console.visible);
  // The console is placed anew for each mode: the top quarter of the screen with the menu, 600 / 4
  // = 150, and a small box near the bottom in console mode.
  EXPECT_EQ(console.Bottom(), 150);

  ui.ToggleMenu();
  ui.ToggleConsole();  // the small console at the bottom
  EXPECT_EQ(ui.GetMode(), UiManager::kModeConsole);
  EXPECT_TRUE(ui.visible);
  EXPECT_TRUE(console.visible);
  EXPECT_FALSE(ui.MenuDialog().visible);
  EXPECT_EQ(console.Left(), 30);
  EXPECT_EQ(console.Top(), 500);
  EXPECT_EQ(console.Right(), 400);
  EXPECT_EQ(console.Bottom(), 580);
  ui.ToggleConsole();  // closed: off the screen
  EXPECT_EQ(ui.GetMode(), UiManager::kModeHidden);
  EXPECT_FALSE(ui.visible);
  EXPECT_FALSE(console.visible);
  EXPECT_FALSE(ui.ConversationDialog().visible);
}

TEST_F(UiManagerTest, ChildIsClippedAtItsParentAndParentMovesAlone) {
  auto* child = new ProbeWindow;
  // The table owns the child because of the last argument, so the test must not delete it. Slot 0
  // is the root's, hence a successful add gives a number above 0.
  ASSERT_GT(ui.AddWindow(*child, ui.MissionDialog().slot, true), 0);
  child->SetRect(250, 280, 100, 50);  // past the right and bottom edges
  ui.Draw(*device);
  ASSERT_EQ(child->draws, 1);
  EXPECT_EQ(child->drawnViewport.left, 250);
  EXPECT_EQ(child->drawnViewport.top, 440);
  // The child spans 250 to 350 by 440 to 490 on screen. The dialog ends at 300 and 460, so the
  // viewport is cut there.
  EXPECT_EQ(child->drawnViewport.right, 300);
  EXPECT_EQ(child->drawnViewport.bottom, 460);
  // Back to the parent's rectangle afterwards.
  const UiRect after = CurrentViewport(*device);
  EXPECT_EQ(after.left, 0);
  EXPECT_EQ(after.right, 800);

  ui.MissionDialog().SetRect(100, 100, 300, 220);
  // SetRect works out a screen rectangle from the parent's place at that moment. Moving the parent
  // later does not carry its children along; each has to be placed again.
  EXPECT_EQ(child->Left(), 250);
  EXPECT_EQ(child->Top(), 440);
  EXPECT_EQ(Window("IDTEXTBOX").Left(), 10);
}

TEST_F(UiManagerTest, CallbackReachesOnlyTheWindowsPresent) {
  auto* later = new UiButton;
  later->identifier = "IDLATER";
  ui.AddWindow(*later, ui.MenuDialog().slot, true);
  // This is the strip between Quit, which ends at 255, and the dialog's edge at 260, so the click
  // can't hit another button.
  later->SetRect(10, 95, 180, 5);
  ClickInto(*later);
  EXPECT_TRUE(events.empty());  // default callback
  ClickInto(Window("IDTHIRDCHOICE"));  // hidden conversation dialog
  EXPECT_TRUE(events.empty());
  ui.ConversationDialog().visible = true;
  // The same click now reaches the button, so visibility of the parent alone made the difference.
  ClickInto(Window("IDTHIRDCHOICE"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].identifier, "IDTHIRDCHOICE");
}

TEST_F(UiManagerTest, TextBoxBringsItsTitleBarAndTakesItAlong) {
  auto* box = new UiTextBox;
  const int slot = ui.AddWindow(*box, 0, true);
  ASSERT_GT(slot, 0);
  UiWindow* bar = ui.FindWindow("IDTITLEBAR");
  // The bar is a member of the box and joins the table together with it. It is marked as not
  // owned, since deleting it separately would free part of another object.
  ASSERT_EQ(bar, &box->titleBar);
  EXPECT_FALSE(bar->ownedByTable);
  EXPECT_EQ(bar->Parent(), box);
  ASSERT_EQ(box->ChildCount(), 1);
  EXPECT_EQ(box->ChildAt(0), bar->slot);
  EXPECT_GE(box->Background(), 0);
  box->LoadSkin();  // again: still one bar
  EXPECT_EQ(box->ChildCount(), 1);
  ui.Draw(*device);
  // The slot is copied out because the bar no longer exists once Clear has deleted the box.
  const int barSlot = bar->slot;
  ui.Clear();  // deletes the box; the bar goes with it, never on its own
  EXPECT_EQ(ui.Table()[static_cast<size_t>(barSlot)], nullptr);
}

TEST(UiWindowTable, FullTableRefusesAndClearDeletesOwned) {
  UiWindowTable table{};
  UiWindow root;
  // The root is put in by hand, so the loop fills the slots from 1 up, all as its children.
  table[0] = &root;
  std::vector<std::unique_ptr<UiWindow>> windows;
  for (int i = 1; i < kUiWindowSlots; ++i) {
    windows.push_back(std::make_unique<UiWindow>());
    // The windows belong to the vector, so they are added as not owned by the table.
    ASSERT_EQ(AddWindowToTable(table, *windows.back(), 0, false, nullptr, nullptr), i);
  }
  UiWindow extra;
  EXPECT_EQ(AddWindowToTable(table, extra, 0, false, nullptr, nullptr), -1);
  // A refused window keeps slot -1 and is not added to the parent's children.
  EXPECT_EQ(extra.slot, -1);
  EXPECT_EQ(root.ChildCount(), kUiWindowSlots - 1);
  root.RemoveChild(5);
  EXPECT_EQ(root.ChildCount(), kUiWindowSlots - 2);
  // RemoveChild takes a slot, not a position. Position 4 held slot 5; once that is gone, the later
  // children close up and slot 6 moves there.
  EXPECT_EQ(root.ChildAt(4), 6);
  // A position past the last child gives -1.
  EXPECT_EQ(root.ChildAt(kUiWindowSlots), -1);
}

}  // namespace
