// The binding table: the game's own keys by default, a rebound key moving its
// action, and the [controls] section reading back what was saved.
#include "input/controls.h"

#include <gtest/gtest.h>

#include "files/ini_file.h"
#include "files/paths.h"
#include "input/input_device.h"
#include "support/temp_dir.h"

namespace {

// The raw file write, Save, Load and the IniFile reads all use this one path, so they must all
// resolve it to the same file.
constexpr const char* kIni = "..\\system\\system.ini";

// Every action has two slots, and code 0 marks an empty one. Mouse buttons share the number space
// with the keys, counted up from kMouseButtonCode, so one Codes pair can hold either kind.
TEST(Controls, DefaultsAreTheGamesKeys) {
  const Controls c;
  const struct {
    Action action;
    Controls::Codes codes;
  } cases[] = {
      {Action::WalkForward, {scan::kW, scan::kUp}},   {Action::WalkBack, {scan::kS, scan::kDown}},
      {Action::StrafeLeft, {scan::kA, scan::kLeft}},  {Action::StrafeRight, {scan::kD, scan::kRight}},
      {Action::WalkSlowly, {scan::kLeftShift, scan::kRightShift}},
      {Action::Jump, {scan::kSpace, scan::kInsert}},  {Action::Fire, {kMouseButtonCode, 0}},
      {Action::SlowMotion, {kMouseButtonCode + 1, 0}}, {Action::Item1, {scan::k1, 0}},
      {Action::Item6, {scan::k6, 0}},                 {Action::Reload, {scan::kR, scan::kDelete}},
      {Action::Use, {scan::kE, 0}},                   {Action::CameraFirstPerson, {scan::kF1, 0}},
      {Action::CameraFollow, {scan::kF2, 0}},         {Action::CameraFree, {scan::kF3, 0}},
      {Action::CameraCloser, {scan::kPageDown, 0}},   {Action::CameraFarther, {scan::kPageUp, 0}},
      {Action::Screenshot, {scan::kF5, 0}},           {Action::Menu, {scan::kEscape, 0}},
      {Action::Console, {scan::kGrave, 0}},
  };
  for (const auto& k : cases)
    EXPECT_EQ(c.CodesOf(k.action), k.codes) << Controls::KeyOf(k.action);
}

TEST(Controls, AReboundKeyMovesTheAction) {
  Controls c;
  InputDevice input;
  ASSERT_TRUE(input.InitHeadless(640, 480));
  // 0 is also the code of an empty slot. Without this check an unknown name would unbind the slot,
  // and the checks below would fail for a misleading reason.
  const int j = Controls::CodeFromName("J");
  ASSERT_NE(j, 0);
  c.Bind(Action::Jump, 0, j);
  input.KeyChanged(scan::kSpace, true);
  input.Poll();
  EXPECT_FALSE(c.Held(Action::Jump, input)) << "Space no longer jumps";
  // Space goes up before J goes down, so only J can make the action held.
  input.KeyChanged(scan::kSpace, false);
  input.KeyChanged(j, true);
  input.Poll();
  EXPECT_TRUE(c.Held(Action::Jump, input));
  EXPECT_TRUE(c.Matches(Action::Jump, scan::kInsert)) << "the other slot is kept";

  // Bind does not take a key away from its earlier action: J now sits in slot 0 of Jump and slot 1
  // of Fire. Conflicts leaves out the action it is asked about.
  c.Bind(Action::Fire, 1, j);
  EXPECT_EQ(c.Conflicts(Action::Fire, j), std::vector<Action>{Action::Jump});
}

TEST(Controls, TheSavedSectionReadsBackTheSame) {
  TempGameDir dir;
  // The unrelated section is there first so that the last check can show that Save keeps it.
  ASSERT_TRUE(paths::WriteFileAtomic(kIni, "[map]\nviewdistance=900\n"));
  Controls saved;
  saved.Bind(Action::Jump, 0, Controls::CodeFromName("J"));
  // An emptied slot has to survive the round trip: the default Insert must not return on loading.
  saved.Bind(Action::Jump, 1, 0);
  saved.Bind(Action::Fire, 1, Controls::CodeFromName("Left Ctrl"));
  saved.Bind(Action::Console, 0, Controls::CodeFromName("F12"));
  saved.keyNames = true;
  saved.mouseScaleY = 0.5f;
  saved.invertPad = true;
  ASSERT_TRUE(saved.Save(kIni));

  Controls read;
  std::vector<std::string> problems;
  read.Load(kIni, &problems);
  EXPECT_TRUE(problems.empty());
  for (int i = 0; i < kActionCount; ++i)
    EXPECT_EQ(read.CodesOf(Action(i)), saved.CodesOf(Action(i))) << Controls::KeyOf(Action(i));
  EXPECT_TRUE(read.keyNames);
  EXPECT_FLOAT_EQ(read.mouseScaleY, 0.5f);
  EXPECT_TRUE(read.invertPad);
  // Both slots go into one value, as key names joined by a comma and a blank.
  EXPECT_EQ(IniFile::ReadString(kIni, "controls", "fire"), "Mouse Left, Left Ctrl");
  EXPECT_EQ(IniFile::ReadInt(kIni, "map", "viewdistance", 0), 900) << "the rest of the file kept";
}

TEST(Controls, NamesThatMeanNothingKeepTheDefault) {
  TempGameDir dir;
  ASSERT_TRUE(paths::WriteFileAtomic(kIni, "[controls]\njump=Nokey\nuse=\nmouse_scale_x=-3\n"));
  Controls c;
  std::vector<std::string> problems;
  c.Load(kIni, &problems);
  // Three entries give two reports, because an empty value is a valid way to unbind.
  EXPECT_EQ(problems.size(), 2u);
  EXPECT_EQ(c.CodesOf(Action::Jump), Controls().CodesOf(Action::Jump));
  EXPECT_EQ(c.CodesOf(Action::Use), (Controls::Codes{0, 0})) << "an empty value unbinds";
  EXPECT_FLOAT_EQ(c.mouseScaleX, 1);
}

}  // namespace
