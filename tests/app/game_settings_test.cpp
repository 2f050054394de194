// The player's settings: their table, the file they live in and the dialog
// that changes them in a started game.
#include "app/game_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/game_app.h"
#include "input/input_device.h"
#include "input/key_codes.h"
#include "support/started_game.h"
#include "support/temp_dir.h"

namespace {

TEST(GameSettings, StepsThroughTheChoicesAndSaysOffAndOn) {
  for (size_t i = 0; i < kSettings.size(); ++i)
    EXPECT_EQ(static_cast<size_t>(kSettings[i].setting), i) << "the table is in the enum's order";
  GameSettings s;
  // 12 and 16 are neighbouring choices and 16 is the last, so the first step gives 16 and the
  // second wraps to 1.
  s.Set(Setting::MouseSensitivity, 12);
  s.Step(Setting::MouseSensitivity);
  EXPECT_EQ(s.Text(Setting::MouseSensitivity), "Mouse sensitivity: 16");
  s.Step(Setting::MouseSensitivity);
  EXPECT_EQ(s.Get(Setting::MouseSensitivity), 1) << "round to the first";
  s.Set(Setting::FieldOfView, 70);  // written by hand, between two choices
  // Step takes the next larger choice and needs no exact match, so a value of 70 moves on to 75.
  s.Step(Setting::FieldOfView);
  EXPECT_EQ(s.Get(Setting::FieldOfView), 75);
  s.Set(Setting::Vsync, 1);
  EXPECT_EQ(s.Text(Setting::Vsync), "Vertical sync: on");
  s.Step(Setting::Vsync);
  EXPECT_EQ(s.Text(Setting::Vsync), "Vertical sync: off");
}

TEST(GameSettings, ReadDefaultsAndWriteEverythingKeepingTheRestOfTheFile) {
  TempGameDir dir;
  GameSettings defaults = ReadGameSettings();  // no file
  for (const SettingInfo& info : kSettings) EXPECT_EQ(defaults.Get(info.setting), info.defaultValue);

  // The comment and the [map] section are there to survive the write, while vsync=7 must be
  // replaced on its own line. There is no [sound] section, so writing has to add one.
  dir.Write("system/system.ini", "; System settings.\n[map]\nviewdistance=3000\n[video]\nvsync=7\n");
  GameSettings s = ReadGameSettings();
  EXPECT_EQ(s.Get(Setting::Vsync), 1) << "anything but 0 is on";
  s.Set(Setting::Vsync, 0);
  s.Set(Setting::MusicVolume, 25);
  ASSERT_TRUE(WriteGameSettings(s));
  const std::string text = dir.Read("system/system.ini");
  // Searching backwards from position 0 can match only at the very start, so this is a starts-with
  // check: the old lines keep their order and only the vsync value differs.
  EXPECT_EQ(text.rfind("; System settings.\n[map]\nviewdistance=3000\n[video]\nvsync=0\n", 0), 0u)
      << text;
  // Only the music volume was set, yet effects_volume appears too, with its default of 100,
  // because every setting is written and not just the changed ones.
  EXPECT_NE(text.find("[sound]\nmusic_volume=25\neffects_volume=100\n"), std::string::npos) << text;
  GameSettings back = ReadGameSettings();
  for (const SettingInfo& info : kSettings) EXPECT_EQ(back.Get(info.setting), s.Get(info.setting));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Root() / "system")) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1) << "no temporary file left behind";
}

// Starts a game on the Null back end whose system.ini holds nothing but a [map] section, so the
// settings begin at their defaults. The tests then drive the dialogs through the game's own mouse
// and key handlers and compare captions, the values the game holds and the file on disk.
class SettingsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("system/system.ini", "[map]\nviewdistance=3000\n");
    // A fatal failure here keeps the test body from running, so the tests can rely on a started
    // game standing at its menu.
    ASSERT_TRUE(StartNullGame(app, "..\\maps\\canyon.ini"));
    ASSERT_EQ(app.Ui().GetMode(), UiManager::kModeMenu);
  }
  // A left click in the middle of the window, as the player makes it.
  void Click(const char* identifier) {
    const UiWindow* w = app.Ui().FindWindow(identifier);
    ASSERT_NE(w, nullptr) << identifier;
    // A visible window inside a hidden dialog could not be clicked, so the parent is checked too.
    // A failed ASSERT leaves only Click; the test itself goes on.
    ASSERT_TRUE(w->visible && w->Parent()->visible) << identifier;
    app.OnMouseDown(static_cast<int>((w->Left() + w->Right()) / 2),
                    static_cast<int>((w->Top() + w->Bottom()) / 2));
  }
  // The window must exist, since the result is used unchecked. The reference is to the live
  // caption, so each call shows the text of that moment.
  const std::string& Caption(const char* identifier) {
    return app.Ui().FindWindow(identifier)->caption;
  }

  // Declared before app, so the directory is there before the game is constructed and is removed
  // only after the game is destroyed.
  TempGameDir dir;
  GameApp app;
};

TEST_F(SettingsDialog, SettingsOpensTheDialogAndSaveWritesAndApplies) {
  Click("IDSETTINGS");
  EXPECT_TRUE(app.Ui().SettingsDialog().visible);
  EXPECT_FALSE(app.Ui().MenuDialog().visible);
  EXPECT_EQ(Caption("IDSETTING0"), "Mouse sensitivity: 4");
  EXPECT_EQ(Caption("IDSETTING1"), "Invert mouse: off");
  // Each click steps one row of the dialog's own copy: sensitivity 4 to 5, invert off to on. The
  // game's values stay put until Save, which the check on MouseSensitivity() below proves.
  Click("IDSETTING0");
  Click("IDSETTING1");
  Click("IDSETTING3");  // music at 100 goes round to 0
  EXPECT_EQ(Caption("IDSETTING3"), "Music volume: 0");
  EXPECT_EQ(Caption("IDSETTING0"), "Mouse sensitivity: 5");
  EXPECT_EQ(Caption("IDSETTING1"), "Invert mouse: on");
  EXPECT_FLOAT_EQ(app.MouseSensitivity(), 4) << "nothing changes before Save";
  Click("IDSAVESETTINGS");
  EXPECT_FALSE(app.Ui().SettingsDialog().visible);
  EXPECT_TRUE(app.Ui().MenuDialog().visible);
  EXPECT_FLOAT_EQ(app.MouseSensitivity(), 5);
  EXPECT_EQ(app.Settings().Get(Setting::InvertMouse), 1);
  EXPECT_EQ(app.Music().Volume(), 0);
  // Kept whole, so that the Back case below can show that the file did not change by a single
  // byte.
  const std::string text = dir.Read("system/system.ini");
  EXPECT_EQ(text.rfind("[map]\nviewdistance=3000\n", 0), 0u) << text;
  EXPECT_NE(text.find("mouse_sensitivity=5\ninvert_mouse=1\n"), std::string::npos) << text;

  // Back leaves everything as it was.
  Click("IDSETTINGS");
  // Steps the row away from the saved 5. Had Back kept the edit, the game's value, the file or the
  // caption on reopening would give it away.
  Click("IDSETTING0");
  Click("IDCLOSESETTINGS");
  EXPECT_FLOAT_EQ(app.MouseSensitivity(), 5);
  EXPECT_EQ(dir.Read("system/system.ini"), text);
  Click("IDSETTINGS");
  EXPECT_EQ(Caption("IDSETTING0"), "Mouse sensitivity: 5") << "the dialog starts from what holds";
}

TEST_F(SettingsDialog, ControlsRebindShowTheConflictAndSaveWhatReadsBack) {
  const std::string before = dir.Read("system/system.ini");
  Click("IDSETTINGS");
  Click("IDCONTROLS");
  EXPECT_TRUE(app.Ui().ControlsDialog().visible);
  EXPECT_FALSE(app.Ui().SettingsDialog().visible);
  EXPECT_LE(app.Ui().ControlsDialog().Bottom(), static_cast<float>(app.DisplayHeight()))
      << "Save and Back are on the screen";
  const std::string jump = "IDCONTROL" + std::to_string(static_cast<int>(Action::Jump));
  const std::string use = "IDCONTROL" + std::to_string(static_cast<int>(Action::Use));
  const std::string fire = "IDCONTROL" + std::to_string(static_cast<int>(Action::Fire));
  // The option rows are numbered on from the action rows, so the first of them has the index
  // kActionCount.
  const std::string mouseAcross = "IDCONTROL" + std::to_string(kActionCount);
  EXPECT_EQ(Caption(jump.c_str()), "Jump: Space, Insert");

  // A click waits for the key; E is Use's too, and both rows say so.
  Click(jump.c_str());
  EXPECT_EQ(Caption(jump.c_str()), "Jump: press a key");
  // The virtual key is 0 here, so the binding must come from the scan code alone. E replaces the
  // first key, Space, and the second, Insert, stays.
  app.OnKeyDown(0, scan::kE);
  EXPECT_EQ(Caption(jump.c_str()), "Jump: E, Insert (also Use)");
  EXPECT_EQ(Caption(use.c_str()), "Use: E (also Jump)");

  // Escape cancels, and leaves the dialog open.
  Click(use.c_str());
  app.OnKeyDown(vk::kEscape, scan::kEscape);
  EXPECT_EQ(Caption(use.c_str()), "Use: E (also Jump)");
  EXPECT_TRUE(app.Ui().ControlsDialog().visible);

  // Any mouse button binds, and the option rows step.
  Click(fire.c_str());
  // The point (0, 0) is not aimed at the row: while a row waits, the press itself is the answer,
  // wherever the pointer is. Button 2 is reported as Mouse Middle.
  app.OnMouseDown(0, 0, 2);
  EXPECT_EQ(Caption(fire.c_str()), "Fire: Mouse Middle");
  Click(mouseAcross.c_str());
  EXPECT_EQ(Caption(mouseAcross.c_str()), "Mouse across: x1.5");
  EXPECT_TRUE(app.GetControls().Matches(Action::Jump, scan::kSpace)) << "nothing holds before Save";
  EXPECT_EQ(dir.Read("system/system.ini"), before);

  Click("IDSAVECONTROLS");
  // Saving the controls returns to the settings dialog and not to the menu, which is why
  // IDCONTROLS can be clicked again below without opening the settings first.
  EXPECT_TRUE(app.Ui().SettingsDialog().visible);
  EXPECT_FALSE(app.Ui().ControlsDialog().visible);
  const Controls& held = app.GetControls();
  EXPECT_TRUE(held.Matches(Action::Jump, scan::kE));
  EXPECT_FALSE(held.Matches(Action::Jump, scan::kSpace));
  // A fresh Controls filled from the file is compared with the game's over every action, so
  // bindings that were not touched must survive the round trip as well as the changed ones.
  Controls back;
  back.Load("..\\system\\system.ini");
  for (int i = 0; i < kActionCount; ++i)
    EXPECT_EQ(back.CodesOf(static_cast<Action>(i)), held.CodesOf(static_cast<Action>(i)))
        << Controls::KeyOf(static_cast<Action>(i));
  EXPECT_FLOAT_EQ(back.mouseScaleX, 1.5f);
  const std::string saved = dir.Read("system/system.ini");
  EXPECT_EQ(saved.rfind("[map]\nviewdistance=3000\n", 0), 0u) << saved;

  // Back forgets.
  Click("IDCONTROLS");
  Click(jump.c_str());
  // J is given to the waiting row but never saved, so after Back the game must still match E and
  // the file must equal the saved text.
  app.OnKeyDown(0, Controls::CodeFromName("J"));
  Click("IDCLOSECONTROLS");
  EXPECT_TRUE(app.GetControls().Matches(Action::Jump, scan::kE));
  EXPECT_EQ(dir.Read("system/system.ini"), saved);
  Click("IDCONTROLS");
  EXPECT_EQ(Caption(jump.c_str()), "Jump: E, Insert (also Use)") << "the dialog starts from what holds";
}

}  // namespace
