// What a script prints reaches the player with the console closed: on screen
// for a few seconds of play, in the console for good; [ui] "messages"=0 in the
// system INI keeps the screen clear.
#include <gtest/gtest.h>

#include "app/game_app.h"
#include "support/started_game.h"
#include "support/temp_dir.h"

namespace {

TEST(GameMessages, ScriptLinesShowOverTheGameUnlessTurnedOff) {
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    TempGameDir dir;
    dir.Write("scripts/intro.shil", "Print(\"The ground trembles.\");\n");
    dir.Write("scripts/boss_battle.shil", "");
    if (!shown) dir.Write("system/system.ini", "[ui]\nmessages=0\n");
    GameApp app;
    ASSERT_TRUE(StartNullGame(app, "..\\maps\\canyon.ini"));
    app.SetFixedStep(0.1f);
    app.AdvanceClock();
    app.StepWorld();
    const MessageArea& messages = app.Ui().Messages();
    ASSERT_EQ(messages.Lines().size(), shown ? 1u : 0u);
    if (shown) {
      EXPECT_EQ(messages.Lines().front().text, "The ground trembles.");
    }
    EXPECT_EQ(app.Console()->Line(ConsoleWindow::kLineCount - 1), "The ground trembles.");
    for (float t = 0; t < MessageArea::kShowTime; t += 0.1f) {
      app.AdvanceClock();
      app.StepWorld();
    }
    EXPECT_TRUE(messages.Lines().empty());
  }
}

}  // namespace
