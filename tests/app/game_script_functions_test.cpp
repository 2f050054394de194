// The game's script functions, called from scripts that a started game (Null
// back end, an empty game directory) loads into its script manager.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/game_app.h"
#include "entities/avatar.h"
#include "entities/enemy.h"
#include "input/clock.h"
#include "support/started_game.h"
#include "support/temp_dir.h"
#include "input/key_codes.h"
#include "script/game_function_list.h"

namespace {

// Degrees to radians, pi / 180 as a float: 90 * kRad is about 1.5708. Scripts give angles in
// degrees, while the camera and placements hold radians.
constexpr float kRad = 0.017453293005625408f;

// One entry of the game's own function list, so the tests that loop over kSignatures follow that
// list instead of a copy kept here.
struct Signature {
  const char* name;
  int paramCount;
};
#define SIGNATURE(name, paramCount) {#name, paramCount},
// The list macro applies SIGNATURE to its entries: each becomes the function's name as a string
// and its parameter count. A function added to the list is thereby tested for its blank result and
// its argument count without a change here.
constexpr Signature kSignatures[] = {GAME_SCRIPT_FUNCTIONS(SIGNATURE)};
#undef SIGNATURE

// Remembers what scripts asked of it.
class Recorder : public Entity {
 public:
  // The type is widened to float so that one vector holds the whole call and a test can compare it
  // at once.
  void Act(int type, float a, float b, float time) override {
    acts.push_back({float(type), a, b, time});
  }
  void SelectChild(int index) override { selected.push_back(index); }
  void PlayAnimation(std::string animation) override { animations.push_back(animation); }

  std::vector<std::vector<float>> acts;
  std::vector<int> selected;
  std::vector<std::string> animations;
};

// Stands in for the console as the owner of a script and keeps what the script prints, as well as
// the errors its compilation reports.
class Lines : public ScriptOwner {
 public:
  void AddLine(std::string_view text) override { lines.emplace_back(text); }
  void SetShowInput(bool) override {}
  std::vector<std::string> lines;
};

// Starts a game with three recording entities and sends script sources through it. Run and Compile
// write the source to a file, load it through the game's script manager with output as its owner,
// and return what was printed. Tests then look at the world, the camera or the gate for the
// effect.
class GameScriptFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartNullGame(app, "..\\maps\\canyon.ini"));
    // The gate below stands 3 and 4 units away from here on x and z, which makes the distance a
    // round 5.
    app.GetWorld().GetAvatar().placement.position = {10, 0, 20};
    // Slot 3 stays empty; two entities share a name, the first slot wins.
    gate = Place(5, "Gate", {13, 0, 24});
    Place(9, "gate", {100, 0, 100});
    Place(2, "Sentry", {0, 0, 0});
  }

  // The world takes ownership of the entity, so the plain pointer is fetched before the move. It
  // can be used only while the entity stays in its slot.
  Recorder* Place(int slot, const char* name, Vec3 position) {
    auto entity = std::make_unique<Recorder>();
    entity->SetName(name);
    entity->placement.position = position;
    entity->health = 75;
    Recorder* raw = entity.get();
    app.GetWorld().SetPlaced(slot, std::move(entity));
    return raw;
  }

  // Loads the source as a script of the game and runs it to its end, sleeping
  // as it asks; the lines it printed.
  std::vector<std::string> Run(const std::string& source) {
    // A new file name for each source, t0, t1 and so on, counted together with Compile, so no load
    // meets the file of an earlier one.
    const std::string name = "t" + std::to_string(scriptCount++);
    dir.Write("scripts/" + name + ".shil", source);
    output.lines.clear();
    int slot = app.Scripts().Load("..\\scripts\\" + name + ".shil", &output);
    EXPECT_GE(slot, 0);
    GameScript* script = app.Scripts().Script(slot);
    // EXPECT_GE above reports a failed load but goes on, so a missing script has to be caught here
    // before it is used.
    if (!script) return {};
    // Runs the script again after each wait until it stops. The cap of 10000 rounds, each with at
    // least a millisecond of sleep, keeps a script that does not end from hanging the test.
    for (int i = 0; i < 10000 && script->Run(100000) != RunResult::Stopped; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read before the kill and the reaping below, after which the script pointer must not be used.
    EXPECT_FALSE(script->HadRuntimeError()) << script->ErrorText();
    app.Scripts().Kill(slot);
    app.Scripts().Reap(true);
    return output.lines;
  }
  // Loads the source without running it; the lines its compilation printed.
  std::vector<std::string> Compile(const std::string& source) {
    const std::string name = "t" + std::to_string(scriptCount++);
    dir.Write("scripts/" + name + ".shil", source);
    output.lines.clear();
    // Load alone compiles the source and reports errors to output; Run is not called, so the lines
    // returned cannot come from the script's own Print.
    int slot = app.Scripts().Load("..\\scripts\\" + name + ".shil", &output);
    app.Scripts().Kill(slot);
    app.Scripts().Reap(true);
    return output.lines;
  }
  // For sources that print one line. Any other number comes back as a text such as "(0 lines)",
  // which fails the comparison and shows in the message what happened.
  std::string RunOne(const std::string& source) {
    std::vector<std::string> lines = Run(source);
    return lines.size() == 1 ? lines[0] : "(" + std::to_string(lines.size()) + " lines)";
  }

  Camera& camera() { return app.GetWorld().GetCamera(); }

  // Declared first, so it is built before the game and destroyed after it: members go in reverse
  // order, and the game has its directory for its whole life.
  TempGameDir dir;
  Lines output;  // outlives the game, whose scripts print into it
  GameApp app;
  // Not owned: the world holds the entity in slot 5.
  Recorder* gate = nullptr;
  int scriptCount = 0;
};

TEST_F(GameScriptFunctionsTest, EachFunctionHasItsEffect) {
  struct Case {
    const char* source;
    // Gets the game and the gate, and looks at whichever of them the source was meant to change.
    std::function<void(GameApp&, Recorder&)> check;
  };
  // The fractions matter: MovieMode(0.5) must count as on, though cut to a whole number it would
  // be 0, while the entity functions do cut theirs, 2.9 to 2 and 3.7 to 3.
  const Case cases[] = {
      {"MovieMode(1);", [](GameApp& a, Recorder&) { EXPECT_TRUE(a.GetWorld().InMovieMode()); }},
      {"MovieMode(0.5);", [](GameApp& a, Recorder&) { EXPECT_TRUE(a.GetWorld().InMovieMode()); }},
      {"MovieMode(1); MovieMode(0);",
       [](GameApp& a, Recorder&) { EXPECT_FALSE(a.GetWorld().InMovieMode()); }},
      {"SetMovieText(\"Down by the lake\");",
       [](GameApp& a, Recorder&) { EXPECT_EQ(a.GetWorld().MovieText(), "Down by the lake"); }},
      {"SetMovieTitle(42);",
       [](GameApp& a, Recorder&) { EXPECT_EQ(a.GetWorld().MovieTitle(), "42"); }},
      {"SetCameraRotation(90, -45, 180);",
       [](GameApp& a, Recorder&) {
         // The arguments come as yaw, pitch, roll, and 90 degrees arrive as about 1.5708 radians.
         EXPECT_FLOAT_EQ(a.GetWorld().GetCamera().yaw, 90 * kRad);
         EXPECT_FLOAT_EQ(a.GetWorld().GetCamera().pitch, -45 * kRad);
         EXPECT_FLOAT_EQ(a.GetWorld().GetCamera().roll, 180 * kRad);
       }},
      {"RotationDrift(10, 20, -30);",
       [](GameApp& a, Recorder&) {
         EXPECT_FLOAT_EQ(a.GetWorld().GetCamera().rotationDrift.x, 10 * kRad);
         EXPECT_FLOAT_EQ(a.GetWorld().GetCamera().rotationDrift.y, 20 * kRad);
         EXPECT_FLOAT_EQ(a.GetWorld().GetCamera().rotationDrift.z, -30 * kRad);
       }},
      {"ZoomDrift(-2.5);",
       [](GameApp& a, Recorder&) { EXPECT_FLOAT_EQ(a.GetWorld().GetCamera().zoomDrift, -2.5f); }},
      {"SetCameraZoom(120);",
       [](GameApp& a, Recorder&) { EXPECT_FLOAT_EQ(a.GetWorld().GetCamera().distance, 120); }},
      {"OffsetDrift(1, 2, 3);",
       [](GameApp& a, Recorder&) {
         EXPECT_EQ(a.GetWorld().GetCamera().offsetDrift.x, 1);
         EXPECT_EQ(a.GetWorld().GetCamera().offsetDrift.y, 2);
         EXPECT_EQ(a.GetWorld().GetCamera().offsetDrift.z, 3);
       }},
      {"SetCameraOffset(4, 5, -6);",
       [](GameApp& a, Recorder&) {
         EXPECT_EQ(a.GetWorld().GetCamera().offset.x, 4);
         EXPECT_EQ(a.GetWorld().GetCamera().offset.y, 5);
         EXPECT_EQ(a.GetWorld().GetCamera().offset.z, -6);
       }},
      // Degrees as given: the projection takes degrees.
      {"SetCameraFOV(75);", [](GameApp& a, Recorder&) { EXPECT_EQ(a.GetWorld().GetCamera().fov, 75); }},
      {"SetCameraFOVDrift(-3);",
       [](GameApp& a, Recorder&) { EXPECT_EQ(a.GetWorld().GetCamera().fovDrift, -3); }},
      {"ActivateEntityFunction(\"GATE\", 2.9);",
       [](GameApp&, Recorder& g) {
         // An assertion, since the next line reads the first element. "GATE" must reach the entity
         // named "Gate" in slot 5, not the one in slot 9.
         ASSERT_EQ(g.acts.size(), 1u);
         EXPECT_EQ(g.acts[0], (std::vector<float>{2, 0, 0, 0}));
       }},
      {"SetEntityRotation(\"gate\", 30, 60, -90);",
       [](GameApp&, Recorder& g) {
         EXPECT_FLOAT_EQ(g.placement.yaw, 30 * kRad);
         EXPECT_FLOAT_EQ(g.placement.pitch, 60 * kRad);
         EXPECT_FLOAT_EQ(g.placement.roll, -90 * kRad);
       }},
      {"SetEntityHealth(\"Gate\", 12.5);",
       [](GameApp&, Recorder& g) { EXPECT_EQ(g.health, 12.5f); }},
      {"SetEntityItem(\"Gate\", 3.7);",
       [](GameApp&, Recorder& g) { EXPECT_EQ(g.selected, std::vector<int>{3}); }},
      {"ChangeEntityState(\"Gate\", \"wave\");",
       [](GameApp&, Recorder& g) { EXPECT_EQ(g.animations, std::vector<std::string>{"wave"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // A copy, put back after the case, so that a zoom or drift set by one row does not carry over
    // to the next.
    const Camera start = camera();
    // A mode other than the free one, so that the check at the end can tell whether the function
    // switched it.
    camera().mode = Camera::kFirstPerson;
    app.GetWorld().SetMovieMode(false);
    gate->acts.clear();
    gate->selected.clear();
    gate->animations.clear();
    EXPECT_TRUE(Run(c.source).empty());
    c.check(app, *gate);
    // Functions that steer the camera also set it free. They are told by their names:
    // "SetCameraZoom" and "ZoomDrift" match, "SetMovieText" does not and must leave first person
    // alone.
    const bool cameraFunction = std::string(c.source).find("Camera") != std::string::npos ||
                                std::string(c.source).find("Drift") != std::string::npos;
    EXPECT_EQ(camera().mode, cameraFunction ? Camera::kFree : Camera::kFirstPerson);
    camera() = start;
  }
}

TEST_F(GameScriptFunctionsTest, AllButTheQueriesGiveTheBlankValue) {
  for (const Signature& s : kSignatures) {
    const std::string name = s.name;
    // These give back a number or, for LoadLevel, whether the level was accepted; other tests
    // cover them.
    if (name == "GetTime" || name == "GetEntityHealth" || name == "GetPlayerDistance" ||
        name == "CountEnemies" || name == "CountItems" || name == "LoadLevel")
      continue;
    std::string args;
    // As many ones as the function takes, for instance "1, 1, 1" for three parameters, since a
    // wrong count would not compile.
    for (int i = 0; i < s.paramCount; ++i) args += i ? ", 1" : "1";
    SCOPED_TRACE(name);
    // The blank value joins as an empty text. The brackets round it tell that result from a script
    // that printed nothing.
    EXPECT_EQ(RunOne("Print(\"[\" . " + name + "(" + args + ") . \"]\");"), "[]");
  }
}

TEST_F(GameScriptFunctionsTest, PrintKeepsTheLanguagesTexts) {
  // Division of two whole numbers keeps its fraction, shown with six digits; the dot below joins a
  // text and a number.
  EXPECT_EQ(RunOne("Print(1/3);"), "0.333333");
  EXPECT_EQ(RunOne("Print(\"a\" . 2);"), "a2");
}

TEST_F(GameScriptFunctionsTest, SleepZeroStillWaitsForTheClockToMove) {
  dir.Write("scripts/sleep.shil", "Sleep(0); Print(\"woke\");");
  int slot = app.Scripts().Load("..\\scripts\\sleep.shil", &output);
  GameScript* script = app.Scripts().Script(slot);
  ASSERT_NE(script, nullptr);
  // Taken before the run: if the clock still shows this value afterwards, it stood still during
  // the whole call and the sleep cannot have ended.
  const uint32_t before = TimeMs();
  RunResult result = script->Run(1000);
  // Waiting unless the clock happened to tick during the call.
  if (TimeMs() == before) {
    EXPECT_EQ(result, RunResult::Waiting);
    EXPECT_TRUE(output.lines.empty());
  }
  while (TimeMs() <= before + 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The clock now shows at least before + 2, so it has moved on even if the sleep began one
  // millisecond after before was read. The script resumes behind its Sleep and prints.
  EXPECT_EQ(script->Run(1000), RunResult::Stopped);
  EXPECT_EQ(output.lines, std::vector<std::string>{"woke"});
}

TEST_F(GameScriptFunctionsTest, CameraTargetThePlayerInAnyCaseOrANamedEntity) {
  // The camera of a started game follows the player already. It is pointed elsewhere first, or the
  // check after the script would prove nothing.
  camera().LookAt({});
  Run("SetCameraTarget(\"PLAYER\");");
  EXPECT_TRUE(camera().Follows(app.GetWorld().GetAvatar()));
  EXPECT_EQ(camera().mode, Camera::kFree);

  Run("SetCameraTarget(\"sentry\");");
  EXPECT_TRUE(camera().Follows(*app.GetWorld().Placed(2)));

  // No such name: nothing changes, not even the mode.
  camera().mode = Camera::kFollow;
  // A call that found its target would have set kFree, so the kFollow set above shows whether the
  // mode was touched.
  Run("SetCameraTarget(\"nobody\");");
  EXPECT_TRUE(camera().Follows(*app.GetWorld().Placed(2)));
  EXPECT_EQ(camera().mode, Camera::kFollow);
}

TEST_F(GameScriptFunctionsTest, SavedCameraComesBackWholeWithItsMode) {
  camera().mode = Camera::kFirstPerson;
  camera().distance = 15;
  camera().fov = 60;
  // The restore comes in a second script, so the saved camera has to outlast the script that saved
  // it. All values changed here differ from the ones set above.
  Run("SaveCamera(); SetCameraZoom(200); SetCameraFOV(90); RotationDrift(5, 0, 0);");
  EXPECT_EQ(camera().mode, Camera::kFree);
  Run("RestoreCamera();");
  EXPECT_EQ(camera().mode, Camera::kFirstPerson);
  EXPECT_EQ(camera().distance, 15);
  EXPECT_EQ(camera().fov, 60);
  EXPECT_EQ(camera().rotationDrift.x, 0);
  EXPECT_TRUE(camera().Follows(app.GetWorld().GetAvatar()));
}

TEST_F(GameScriptFunctionsTest, EntityQueriesAndTheirNotFoundResults) {
  EXPECT_EQ(RunOne("Print(GetEntityHealth(\"gate\"));"), "75");
  EXPECT_EQ(RunOne("Print(GetPlayerDistance(\"Gate\"));"), "5");  // (10, 20) to (13, 24)
  EXPECT_EQ(RunOne("Print(GetPlayerDistance(\"nobody\"));"), "-1");
  EXPECT_EQ(RunOne("Print(\"[\" . GetEntityHealth(\"nobody\") . \"]\");"), "[]");
  // In a sum the blank value counts as 0.
  EXPECT_EQ(RunOne("Print(GetEntityHealth(\"nobody\") + 7);"), "7");
  // An empty name matches no slot, not the empty slots.
  EXPECT_EQ(RunOne("Print(GetPlayerDistance(\"\"));"), "-1");
  // Setters given an unknown name do nothing and raise no runtime error, which Run checks. The
  // gate must not be hit in place of the missing entity.
  Run("SetEntityHealth(\"nobody\", 1); ActivateEntityFunction(\"nobody\", 1);"
      "SetEntityItem(\"nobody\", 1); ChangeEntityState(\"nobody\", \"x\");");
  EXPECT_EQ(gate->health, 75);
  EXPECT_TRUE(gate->acts.empty() && gate->selected.empty() && gate->animations.empty());
}

TEST_F(GameScriptFunctionsTest, GetTimeIsTheMillisecondClock) {
  const uint32_t before = TimeMs();
  // The printed time must lie between two readings of the same clock, one taken before the script
  // and one after it.
  const double t = std::stod(RunOne("Print(GetTime());"));
  EXPECT_GE(t, before);
  EXPECT_LE(t, TimeMs());
}

TEST_F(GameScriptFunctionsTest, ScreenWeatherMusicAndImagesWithoutTheirFilesDoNoHarm) {
  // All calls stand in one script, so the final "done" shows that none of them ended it early.
  std::vector<std::string> lines =
      Run("DrawWorld(0); ClearScreen(); DrawImageCentered(\"..\\\\art\\\\none.bmp\", 0, 255);"
          "DrawImageFullscreen(\"..\\\\art\\\\none.bmp\", 0, 255); UpdateScreen();"
          "PlayMusic(\"..\\\\music\\\\none.ogg\"); PauseMusic();"
          "SetWeather(\"..\\\\art\\\\weather\\\\none.ini\"); Print(\"done\");");
  EXPECT_EQ(lines, std::vector<std::string>{"done"});
  EXPECT_FALSE(app.Music().HasStream());
}

TEST_F(GameScriptFunctionsTest, WeatherFileStartsAFade) {
  dir.Write("art/weather/grey.ini",
            "[graphics]\nweather_fog_start=10\nweather_fog_end=50\nweather_view_distance=60\n");
  Run("SetWeather(\"..\\\\art\\\\weather\\\\grey.ini\");");
  // The target is the weather being faded to; without a loaded file there would be none to find
  // here.
  ASSERT_NE(app.GetWorld().GetWeather().target, nullptr);
}

TEST_F(GameScriptFunctionsTest, WithFixedStepsScriptsWaitByTheGamesClock) {
  // However fast or slow the frames really go, a second is twenty steps of 0.05.
  app.SetFixedStep(0.05f);
  // AdvanceClock also runs the scripts: this test makes no call to Update, yet the script gets on.
  app.AdvanceClock();
  dir.Write("scripts/wait.shil", "var t = GetTime(); Sleep(1000); Print(GetTime() - t);");
  ASSERT_GE(app.Scripts().Load("..\\scripts\\wait.shil", &output), 0);
  // 19 steps of 50 ms make 950 ms, just short of the second asked for, so the script must still be
  // asleep.
  for (int i = 0; i < 19; ++i) app.AdvanceClock();
  EXPECT_TRUE(output.lines.empty()) << "woke after " << output.lines[0] << " ms";
  // Three more steps reach 1100 ms. The range below, 990 to 1110, accepts waking after 1000, 1050
  // or 1100 ms.
  for (int i = 0; i < 3; ++i) app.AdvanceClock();
  ASSERT_EQ(output.lines.size(), 1u);
  EXPECT_NEAR(std::stod(output.lines[0]), 1050, 60);
}

TEST_F(GameScriptFunctionsTest, ObjectivesAndCountsOfWhatIsLeft) {
  // Two gunmen, one of them down; two crystals lying about, a third carried.
  World& world = app.GetWorld();
  // Puts an enemy into a slot; with a health of 0 it counts as down.
  auto enemy = [&](int slot, float health) {
    auto e = std::make_unique<Enemy>();
    e->health = health;
    world.SetPlaced(slot, std::move(e));
  };
  enemy(20, 400);
  enemy(21, 0);
  for (int slot : {30, 31, 32}) {
    Recorder* crystal = Place(slot, "", {0, 0, 0});
    crystal->collectible = true;
    crystal->label = slot == 31 ? "A Glowing Crystal" : "a glowing crystal";
  }
  // Carrying is what takes crystal 32 out of the count, which leaves 30 and 31, the latter with
  // capitals in its label.
  world.GetAvatar().AddChild(world.Placed(32));

  EXPECT_EQ(RunOne("Print(CountEnemies());"), "1") << "the living enemies, not the other figures";
  EXPECT_EQ(RunOne("Print(CountItems(\"a glowing crystal\"));"), "2") << "ignoring case, not the carried";
  EXPECT_EQ(RunOne("Print(CountItems(\"a box of rounds\"));"), "0");

  Run("SetObjective(\"Gather the crystals.\");");
  EXPECT_EQ(app.Ui().Objective(), "Gather the crystals.");
  ASSERT_NE(app.Ui().MissionText(), nullptr);
  // The objective is also written into the mission text, with a blank before it.
  EXPECT_EQ(app.Ui().MissionText()->Line(56), " Gather the crystals.");
}

TEST_F(GameScriptFunctionsTest, TheNextLevelLoadsWhenTheFrameIsOver) {
  WriteFlatLevel();
  // The level gets an intro script whose only act is to print a line. That line on the console is
  // the sign that the level was loaded and its script has run.
  dir.Write("maps/flat.ini", dir.Read("maps/flat.ini") + "[scripts]\nintro=..\\scripts\\next.shil\n");
  dir.Write("scripts/next.shil", "Print(\"the next level begins\");");
  // Searches the whole console, as later output may have moved the line up.
  auto said = [&](std::string_view text) {
    for (int i = 0; i < ConsoleWindow::kLineCount; ++i)
      if (app.Console()->Line(i).find(text) != std::string::npos) return true;
    return false;
  };

  // Refused at once with the reason; the game stays where it is.
  EXPECT_EQ(RunOne("Print(LoadLevel(\"..\\\\maps\\\\nowhere.ini\"));"), "0");
  // This file exists but is a script: being there is not enough to pass as a level.
  EXPECT_EQ(RunOne("Print(LoadLevel(\"..\\\\scripts\\\\next.shil\"));"), "0");
  EXPECT_TRUE(said("LoadLevel: \"..\\maps\\nowhere.ini\" is no level"));
  // Finishing the frame would carry out a pending load and Update would run its intro, so the
  // silence after both shows that a refusal leaves nothing pending.
  app.FinishFrame();
  app.Scripts().Update();
  EXPECT_FALSE(said("the next level begins"));

  // Accepted, but not under the running script: at the frame's end.
  EXPECT_EQ(RunOne("Print(LoadLevel(\"..\\\\maps\\\\flat.ini\"));"), "1");
  // Scripts run once more before the frame ends, and the new level's intro must not be among them.
  app.Scripts().Update();
  EXPECT_FALSE(said("the next level begins"));
  // The order matters: the end of the frame loads the level, and only the following Update lets
  // its intro speak.
  app.FinishFrame();
  app.Scripts().Update();
  EXPECT_TRUE(said("the next level begins"));
  EXPECT_TRUE(app.GetWorld().IsLoaded());
}

TEST_F(GameScriptFunctionsTest, TheEndScreenComesWithTheMenuOverIt) {
  // Escape opens and closes the menu, so it is pressed only if the menu is up; the test has to
  // begin with it hidden.
  if (app.Ui().GetMode() == UiManager::kModeMenu) app.OnKeyDown(vk::kEscape, scan::kEscape);
  ASSERT_EQ(app.Ui().GetMode(), UiManager::kModeHidden);
  // The script receives a backslash and an n, which its own string syntax turns into the line
  // break expected below.
  Run("ShowEndScreen(\"You have won\\nTime 9:05\");");
  EXPECT_EQ(app.EndScreen(), "") << "shown when the frame is over";
  app.FinishFrame();
  EXPECT_EQ(app.EndScreen(), "You have won\nTime 9:05");
  EXPECT_EQ(app.Ui().GetMode(), UiManager::kModeMenu);
  // Its lines are on the console too, one each.
  EXPECT_EQ(app.Console()->Line(ConsoleWindow::kLineCount - 2), "You have won");
  EXPECT_EQ(app.Console()->Line(ConsoleWindow::kLineCount - 1), "Time 9:05");
  // The menu's buttons stay, but not the mission dialog over the lines, however
  // often the menu is closed and opened again.
  for (int opened = 0; opened < 2; ++opened) {
    // The first pass sees the menu as the end screen brought it up, the second as the two Escapes
    // below closed and reopened it.
    EXPECT_EQ(app.Ui().GetMode(), UiManager::kModeMenu);
    EXPECT_TRUE(app.Ui().MenuDialog().visible);
    EXPECT_FALSE(app.Ui().MissionDialog().visible);
    app.OnKeyDown(vk::kEscape, scan::kEscape);
    app.OnKeyDown(vk::kEscape, scan::kEscape);
  }
}

TEST_F(GameScriptFunctionsTest, AWrongArgumentCountIsACompileError) {
  for (const Signature& s : kSignatures) {
    // One too few and one too many: LoadLevel, which takes one argument, is tried with none and
    // with two. CountEnemies takes none, so only its call with one remains.
    for (int count : {s.paramCount - 1, s.paramCount + 1}) {
      if (count < 0) continue;
      std::string args;
      for (int i = 0; i < count; ++i) args += i ? ", 1" : "1";
      const std::string source = std::string(s.name) + "(" + args + ");";
      SCOPED_TRACE(source);
      std::vector<std::string> lines = Compile(source);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find("Error, line 1: '"), std::string::npos) << lines[0];
      // The message names the count that was given, not the one wanted, and keeps the plural:
      // CountEnemies(1) yields "()' doesn't take 1 parameters".
      EXPECT_NE(lines[0].find("()' doesn't take " + std::to_string(count) + " parameters"),
                std::string::npos)
          << lines[0];
    }
  }
}

}  // namespace

namespace {

// Escape during the opening cut scene stops that script alone; it hands the
// camera back itself.
TEST(OpeningCutScene, EscapeSkipsItAndLeavesTheOtherScriptsRunning) {
  TempGameDir dir;
  // The kill is a request that the script polls for: its loop ends and the lines after it still
  // run, giving back the camera and leaving movie mode. The started game loads this script and the
  // next by their file names.
  dir.Write("scripts/intro.shil",
            "SaveCamera(); MovieMode(1); SetCameraZoom(300);\n"
            "while (!CheckForKill()) Sleep(1);\n"
            "RestoreCamera(); MovieMode(0);\n");
  dir.Write("scripts/boss_battle.shil", "while (!CheckForKill()) Sleep(1);\n");
  GameApp app;
  ASSERT_TRUE(StartNullGame(app, "..\\maps\\canyon.ini"));
  // Plays n rounds of the script manager. The pause of 2 ms is longer than the scripts' Sleep(1),
  // so they are due again in the next round.
  auto frames = [&app](int n) {
    for (int i = 0; i < n; ++i) {
      app.Scripts().Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  frames(3);
  ASSERT_TRUE(app.GetWorld().InMovieMode());
  EXPECT_EQ(app.GetWorld().GetCamera().mode, Camera::kFree);
  // The slot is noted while the scene runs, to ask for the same slot after Escape.
  const int intro = app.IntroScript();
  ASSERT_NE(app.Scripts().Script(intro), nullptr);

  app.OnKeyDown(vk::kEscape, scan::kEscape);
  frames(3);
  EXPECT_EQ(app.Scripts().Script(intro), nullptr) << "the cut scene has ended";
  EXPECT_FALSE(app.GetWorld().InMovieMode());
  // Mode and distance are those from before the scene, brought back from a zoom of 300 by the
  // script's RestoreCamera.
  EXPECT_EQ(app.GetWorld().GetCamera().mode, Camera::kFirstPerson);
  EXPECT_EQ(app.GetWorld().GetCamera().distance, 15);
  // Counts the slots that hold a script; with the intro gone, only the boss script should be left.
  auto running = [&app] {
    int count = 0;
    for (int slot = 0; slot < ScriptManager::kSlotCount; ++slot)
      count += app.Scripts().Script(slot) != nullptr;
    return count;
  };
  EXPECT_EQ(running(), 1) << "the boss script goes on";

  // Out of movie mode Escape is the menu key alone.
  app.OnKeyDown(vk::kEscape, scan::kEscape);
  // Rounds enough for a script to notice a kill and end, had this second Escape sent one to the
  // boss script.
  frames(2);
  EXPECT_EQ(running(), 1);
}

}  // namespace
