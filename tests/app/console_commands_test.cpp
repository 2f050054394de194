// Console lines typed into a started game (Null back end, an empty game
// directory): the built-in commands, the script console and the two toggles.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/game_app.h"
#include "entities/avatar.h"
#include "support/started_game.h"
#include "support/temp_dir.h"
#include "input/key_codes.h"

namespace {

// Feeds characters, key presses and one mouse click to a running GameApp and reads the effect back
// from the console's lines, the UI mode and the game's settings. Every test gets a fresh game,
// started on a map its directory lacks, so it begins in the menu with the console showing. Type
// opens the console when needed and sends a line as single characters; Shows and Newest then look
// at what the console holds. A line that no built-in command takes is looked up as a script, which
// leaves the script's path and, if there is none, an error below it.
class ConsoleCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartNullGame(app, "..\\maps\\canyon.ini"));
    // The helpers dereference this pointer; a fatal failure here keeps the test body from running
    // at all.
    ASSERT_NE(app.Console(), nullptr);
  }

  ConsoleWindow& Console() { return *app.Console(); }

  // Opens the console with the backquote, which gives it the keys.
  void OpenConsole() {
    // The backquote is a toggle, so sending it to an open console would close it.
    if (app.Ui().GetMode() == UiManager::kModeConsole) return;
    app.OnChar('`', 1);
    ASSERT_EQ(app.Ui().GetMode(), UiManager::kModeConsole);
  }

  // Types the line and Enter into the console, character by character.
  void Type(std::string_view line) {
    OpenConsole();
    // The cast keeps characters above 127 from turning negative where char is signed.
    for (char c : line) app.OnChar(static_cast<unsigned char>(c), 1);
    app.OnChar('\r', 1);
  }

  // Whether one of the console's lines is exactly text.
  bool Shows(std::string_view text) {
    for (int i = 0; i < ConsoleWindow::kLineCount; ++i)
      if (Console().Line(i) == text) return true;
    return false;
  }
  // The newest line has the highest index, kLineCount - 1, and back counts upwards from it:
  // Newest(1) is the line above the last.
  const std::string& Newest(int back = 0) {
    return Console().Line(ConsoleWindow::kLineCount - 1 - back);
  }

  // Declared before app, so the directory exists before the game does and is removed only after
  // the game is destroyed.
  TempGameDir dir;
  GameApp app;
};

TEST_F(ConsoleCommands, QuitEndsTheGameButQuitWithBlanksIsAScriptLine) {
  // The trailing blank is kept: the line no longer equals "quit", and the blank even shows up in
  // the script path tried.
  Type("quit ");
  EXPECT_FALSE(app.QuitRequested());
  EXPECT_EQ(Newest(1), "..\\scripts\\quit .shil");
  EXPECT_EQ(Newest(), "`700` error: quit : command not found.");

  Type("quit");
  EXPECT_TRUE(app.QuitRequested());
}

TEST_F(ConsoleCommands, SensitivityTakesTheNumberAndAloneGoesToTheScriptConsole) {
  Type("sensitivity 2.5");
  EXPECT_FLOAT_EQ(app.MouseSensitivity(), 2.5f);

  Type("sensitivity");
  EXPECT_FLOAT_EQ(app.MouseSensitivity(), 2.5f);
  EXPECT_EQ(Newest(), "`700` error: sensitivity: command not found.");
}

TEST_F(ConsoleCommands, SensitivityThatIsNoNumberKeepsTheOldValueAndSaysSo) {
  Type("sensitivity 2.5");
  // "3x" begins with a number, and "nan" and "inf" are words that the C library's float parsing
  // accepts, so the whole word has to be checked, and for a finite value.
  for (const char* word : {"abc", "3x", "nan", "inf"}) {
    Type(std::string("sensitivity ") + word);
    EXPECT_FLOAT_EQ(app.MouseSensitivity(), 2.5f) << word;
    EXPECT_EQ(Newest(), std::string("sensitivity: \"") + word + "\" is not a number; it stays 2.5");
  }
}

TEST_F(ConsoleCommands, ALevelThatDoesNotLoadSaysWhyOverTheMenu) {
  // The fixture's game started on a level that is not there.
  EXPECT_TRUE(Shows("Map \"..\\maps\\canyon.ini\" not loaded: the map file does not exist"));
  EXPECT_FALSE(Shows("::..\\maps\\canyon.ini Loaded Successfully"));
  EXPECT_EQ(app.Ui().GetMode(), UiManager::kModeMenu);
  EXPECT_TRUE(Console().visible);

  // In play, from the console: the menu comes back with the reason above it.
  Type("loadmap");
  // Without an argument loadmap asks for mountains.ini, which the directory lacks as well.
  EXPECT_EQ(Newest(), "Map \"..\\maps\\mountains.ini\" not loaded: the map file does not exist");
  EXPECT_EQ(app.Ui().GetMode(), UiManager::kModeMenu);
  EXPECT_TRUE(app.Ui().MenuDialog().visible);

  WriteFlatLevel();
  GameApp other;
  ASSERT_TRUE(StartNullGame(other, "..\\maps\\flat.ini"));
  // Counted rather than looked up with Shows, so that a message printed twice fails too.
  int loaded = 0;
  for (int i = 0; i < ConsoleWindow::kLineCount; ++i)
    loaded += other.Console()->Line(i) == "::..\\maps\\flat.ini Loaded Successfully";
  EXPECT_EQ(loaded, 1) << "a level that loads still says so";
}

TEST_F(ConsoleCommands, WholeLineCommandsTakeNoMoreWordsAndFirstWordOnesIgnoreTheRest) {
  Type("version now");
  EXPECT_EQ(Newest(), "`700` error: version now: command not found.");
  Type("show_fps please");
  EXPECT_FALSE(app.ShowsFrameStats());
  // Only the word after the command is read: 3 is taken and "or so" is dropped, whereas "3x" in
  // one word is refused.
  Type("sensitivity 3 or so");
  EXPECT_FLOAT_EQ(app.MouseSensitivity(), 3);
}

TEST_F(ConsoleCommands, VersionDateAndShowFps) {
  Type("version");
  EXPECT_EQ(Newest(), "Game - Release Alpha 6");
  Type("date");
  EXPECT_EQ(Newest(), "  `777`O__________O!");
  // show_fps flips the setting, so the two checks below mean something only from a known start.
  ASSERT_FALSE(app.ShowsFrameStats());
  Type("show_fps");
  EXPECT_TRUE(app.ShowsFrameStats());
  Type("show_fps");
  EXPECT_FALSE(app.ShowsFrameStats());
}

TEST_F(ConsoleCommands, LinesOfBlanksDoNothing) {
  OpenConsole();
  for (const char* line : {" ", "   \t "}) {
    // A copy, since Type adds a line. Finding it at Newest(1) afterwards proves that exactly one
    // line, the echo, was added.
    const std::string before = Newest();
    Type(line);
    // The console echoes what was typed; nothing answers it.
    EXPECT_EQ(Newest(), line);
    EXPECT_EQ(Newest(1), before);
  }
  EXPECT_FALSE(app.QuitRequested());
}

TEST_F(ConsoleCommands, SimFrameRateIgnoresRatesThatAreNotPositive) {
  app.AdvanceClock();  // a frame rate to work from
  for (const char* line : {"simframerate 0", "simframerate fast", "simframerate -3"}) {
    Type(line);
    // A delay still at 0 shows that the refused rate changed nothing; zero, a word and a negative
    // number all get the same answer.
    EXPECT_EQ(app.SimulatedFrameDelay(), 0) << line;
    EXPECT_EQ(Newest(), "simframerate: the rate must be a positive number of frames per second")
        << line;
  }
}

TEST_F(ConsoleCommands, EscapeTwiceFromTheStartHidesThenShowsTheMenu) {
  ASSERT_EQ(app.Ui().GetMode(), UiManager::kModeMenu);
  app.OnKeyDown(vk::kEscape, scan::kEscape);
  EXPECT_EQ(app.Ui().GetMode(), UiManager::kModeHidden);
  EXPECT_FALSE(app.Ui().visible);
  EXPECT_FALSE(app.Ui().MenuDialog().visible);
  EXPECT_FALSE(app.Ui().MissionDialog().visible);
  EXPECT_FALSE(Console().visible);
  app.OnKeyDown(vk::kEscape, scan::kEscape);
  EXPECT_EQ(app.Ui().GetMode(), UiManager::kModeMenu);
  EXPECT_TRUE(app.Ui().visible);
  EXPECT_TRUE(app.Ui().MenuDialog().visible);
  EXPECT_TRUE(Console().visible);
}

TEST_F(ConsoleCommands, BackquoteTogglesTheConsoleAndIsNeverTyped) {
  // From the menu (where a click on a button left the focus) and from play.
  const UiWindow& resume = *app.Ui().FindWindow("IDRESUME");
  // One pixel in from the top left corner, so that the click lands inside the button.
  app.OnMouseDown(static_cast<int>(resume.Left()) + 1, static_cast<int>(resume.Top()) + 1);
  ASSERT_EQ(app.Ui().GetMode(), UiManager::kModeHidden);
  // The first round starts from the click on the button, the second after two Escapes have gone
  // through the menu and back to play.
  for (int round = 0; round < 2; ++round) {
    app.OnChar('`', 1);
    EXPECT_TRUE(Console().visible);
    app.OnChar('x', 1);
    EXPECT_EQ(Console().InputLine(), "x") << "typed without a click first";
    // Closing the console keeps what was typed, so the "x" must go or the second round would read
    // "xx".
    app.OnChar(8, 1);  // backspace
    app.OnChar('`', 1);
    EXPECT_FALSE(Console().visible) << "closed is off the screen";
    if (round == 0) app.OnKeyDown(vk::kEscape, scan::kEscape);  // the menu, then play again
    if (round == 0) app.OnKeyDown(vk::kEscape, scan::kEscape);
  }
  OpenConsole();
  EXPECT_TRUE(app.Ui().visible);
  app.OnChar('a', 1);
  app.OnChar('`', 1);
  EXPECT_EQ(app.Ui().GetMode(), UiManager::kModeHidden);
  EXPECT_FALSE(app.Ui().visible);
  // Characters in play do not reach the console.
  app.OnChar('b', 1);
  app.OnChar('`', 1);
  EXPECT_EQ(app.Ui().GetMode(), UiManager::kModeConsole);
  // The "a" outlived the closing, while the "b" typed in play and the backquotes left no trace.
  EXPECT_EQ(Console().InputLine(), "a");
}

TEST_F(ConsoleCommands, ALineNamingAScriptStartsItReadOnlyTooAndOneNamingNoneSaysSo) {
  dir.Write("scripts/hello.shil", "Print(\"hello from the script\");\n");
  Type("hello");
  // Right after Enter the path is still the newest line; the script's own output is looked for
  // only after the clock has advanced.
  EXPECT_EQ(Newest(), "..\\scripts\\hello.shil");
  for (int i = 0; i < 3; ++i) app.AdvanceClock();
  EXPECT_TRUE(Shows("hello from the script"));
  EXPECT_EQ(Console().InputLine(), "");

  // An installed game's scripts may be read-only.
  dir.Write("scripts/locked.shil", "Print(\"locked but readable\");\n");
  std::filesystem::permissions(dir.Root() / "scripts/locked.shil",
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::group_read |
                                   std::filesystem::perms::others_read);
  Type("locked");
  EXPECT_EQ(Newest(), "..\\scripts\\locked.shil");
  for (int i = 0; i < 3; ++i) app.AdvanceClock();
  EXPECT_TRUE(Shows("locked but readable"));

  Type("nosuchscript");
  EXPECT_EQ(Newest(1), "..\\scripts\\nosuchscript.shil");
  EXPECT_EQ(Newest(), "`700` error: nosuchscript: command not found.");
}

}  // namespace

namespace {

// The target stands at (100, 100) facing +x, so the player lands at x = 100 + distance: 140 with
// the default of 40, 110 for "10". The name matches regardless of case.
TEST_F(ConsoleCommands, GotoPutsThePlayerBeforeANamedThingLookingAtIt) {
  auto post = std::make_unique<Entity>();
  post->SetName("Post");
  post->placement.position = {100, 0, 100};
  post->placement.yaw = 1.5707963f;  // facing +x
  app.GetWorld().SetPlaced(12, std::move(post));
  const Avatar& avatar = app.GetWorld().GetAvatar();
  struct Case {
    const char* line;
    float x, z;  // where the player stands after it
    const char* said;  // the console's newest line when it refuses
  } cases[] = {
      {"goto post", 140, 100, nullptr},
      {"goto Post 10", 110, 100, nullptr},
      {"goto post 0", 100, 100, nullptr},
      {"goto nobody", 100, 100, "goto: nothing in this level is named \"nobody\""},
      {"goto post far", 100, 100, "goto: \"far\" is no distance from 0 to 1000"},
      {"goto post -5", 100, 100, "goto: \"-5\" is no distance from 0 to 1000"},
  };
  // The order matters: "goto post 0" leaves the player at (100, 100), and the refused lines after
  // it must leave both that place and the heading alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Type(c.line);
    EXPECT_NEAR(avatar.placement.position.x, c.x, 1e-3);
    EXPECT_NEAR(avatar.placement.position.z, c.z, 1e-3);
    if (c.said) {
      EXPECT_EQ(Newest(), c.said);
    }
    // Turned round to look back at it.
    EXPECT_NEAR(std::cos(avatar.placement.yaw), 0, 1e-5);
    // Sine and cosine are compared instead of the yaw itself, so -90 and 270 degrees both count as
    // facing -x.
    EXPECT_NEAR(std::sin(avatar.placement.yaw), -1, 1e-5);
  }
}

}  // namespace
