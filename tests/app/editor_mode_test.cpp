// The level editor inside a started game (Null back end, a flat fixture level
// with the shipped player and a gunman): the panels keep the pointer to
// themselves, the world waits while it is edited, and play from here comes
// back to the level as it was.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <functional>
#include <string>

#include "app/game_app.h"
#include "editor/editor_view.h"
#include "entities/avatar.h"
#include "files/paths.h"
#include "input/key_codes.h"
#include "support/map_writer.h"
#include "support/run_program.h"
#include "support/started_game.h"
#include "support/temp_dir.h"
#include "world/object_map.h"
#include "world/world.h"

namespace {

constexpr float kDt = 0.05f;
constexpr float kSide = 64 * 4;  // 64 samples, 4 units apart
constexpr int kF6 = 0x40;

class EditorMode : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallGame(dir, {"art", "system"});
    ObjectMap map;
    map.types = {"..\\art\\characters\\avatar.ini", "..\\art\\characters\\terrorist.ini"};
    // The player in the middle, a gunman 60 units north of him facing him.
    map.placements = {{0, 0.5f, 0.5f, 0, ""}, {1, 0.5f, 0.5f - 60 / kSide, 180, "gm"}};
    std::string bytes, error;
    ASSERT_TRUE(EncodeObjectMap(map, bytes, error)) << error;
    ASSERT_TRUE(paths::WriteFileAtomic("..\\maps\\objects.m4d", bytes));
    MapSpec spec;
    spec.objectmap = "..\\maps\\objects.m4d";
    WriteMap("..\\maps\\flat.ini", spec, 64, 64, [](int, int) -> uint8_t { return 40; },
             [](int, int) -> uint8_t { return 0; });
    // The level's fight says it has begun.
    dir.Write("scripts/fight.shil", "SetMovieText(\"fight\");\n");
    std::string ini;
    ASSERT_TRUE(paths::ReadFile("..\\maps\\flat.ini", ini));
    ASSERT_TRUE(paths::WriteFileAtomic("..\\maps\\flat.ini", ini + "[scripts]\nbattle=..\\scripts\\fight.shil\n"));
    app.SelectRenderer(RendererKind::Null);
    LauncherChoice choice = WindowedChoice("..\\maps\\flat.ini");
    choice.mode.height = screenHeight;
    ASSERT_TRUE(app.Start(nullptr, choice));
    app.SetFixedStep(kDt);
    ASSERT_TRUE(app.OpenEditor());
    ASSERT_TRUE(app.Editor().Editing());
    Frame();  // the first frame lays the panels out and sets the projection
  }

  void Frame() {
    app.AdvanceClock();
    app.ApplyControls();
    app.StepWorld();
    app.Render();
    app.FinishFrame();
  }

  void Send(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x, e.motion.y = y;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x, e.button.y = y;
    }
    app.OnInputEvent(e);
    if (type == SDL_MOUSEBUTTONDOWN) app.OnMouseDown(x, y, 0);
  }

  // The left button held at (x, y) for some frames.
  void Hold(int x, int y, int frames) {
    Send(SDL_MOUSEMOTION, x, y);
    Frame();
    Send(SDL_MOUSEBUTTONDOWN, x, y);
    for (int i = 0; i < frames; ++i) Frame();
    Send(SDL_MOUSEBUTTONUP, x, y);
    Frame();
  }

  void Key(int scanCode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(InputDevice::SdlScancodeOf(scanCode));
    app.OnInputEvent(e);
    if (down) app.OnKeyDown(0, scanCode);
  }

  void Console(const char* line) {
    UiEvent e;
    e.identifier = "IDCONSOLE";
    e.type = 1;
    e.text = line;
    app.OnUiEvent(e);
  }

  int Heading() {
    const EditorObject* o = app.Editor().Model().FindObject(app.Editor().Panels().selected);
    return o ? o->heading : -1000;
  }

  // The pixel where a world point is drawn.
  std::pair<int, int> ScreenOf(Vec3 p) {
    const Mat4 toScreen = app.GetWorld().GetCamera().ViewMatrix(0) *
                          app.Backend().GetTransform(TransformType::Projection);
    const Vec3 ndc = TransformCoord(p, toScreen);
    return {int((ndc.x + 1) * 320), int((1 - ndc.y) * 240)};
  }

  // The highest ground on the map.
  float Highest() const {
    const Terrain& t = const_cast<GameApp&>(app).GetWorld().GetTerrain();
    float top = -1e9f;
    for (int r = 0; r < t.MapHeight(); ++r)
      for (int c = 0; c < t.MapWidth(); ++c) top = std::max(top, t.Height(c, r));
    return top;
  }

  // The world's placed entities: the level's, their weapons and what play made.
  int PlacedCount() {
    int n = 0;
    for (int slot = 0; slot < World::kPlacedSlots; ++slot) n += app.GetWorld().Placed(slot) != nullptr;
    return n;
  }

  // The player's weapons, by the slots he carries them in.
  int Armed() {
    int n = 0;
    for (int i = 0; i < 6; ++i) n += app.GetWorld().GetAvatar().Child(i) != nullptr;
    return n;
  }

  Entity* Gunman() {
    for (const EditorObject& o : app.Editor().Model().Objects())
      if (o.name == "gm") return app.GetWorld().Resolve(o.entity);
    return nullptr;
  }

  // Tall enough, for some tests, to show the whole editor's window.
  int screenHeight = 480;
  TempGameDir dir;
  GameApp app;
};

// Where the editor's controls are on a 640 x 900 screen with the gunman
// selected, and the question about unsaved changes in the middle of it.
constexpr int kNameBox[] = {150, 687}, kDeleteButton[] = {40, 750};
constexpr int kSaveThem[] = {148, 467}, kDropThem[] = {227, 467}, kCancel[] = {296, 467};

class EditorPanelsTest : public EditorMode {
 protected:
  EditorPanelsTest() { screenHeight = 900; }

  // A press and release at a point, a frame each.
  void Click(const int at[2]) {
    Send(SDL_MOUSEMOTION, at[0], at[1]);
    Frame();
    Send(SDL_MOUSEBUTTONDOWN, at[0], at[1]);
    Frame();
    Send(SDL_MOUSEBUTTONUP, at[0], at[1]);
    Frame();
  }

  void Type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    app.OnInputEvent(e);
    Frame();
  }

  void Return() {
    constexpr int kReturnKey = 0x1C;
    Key(kReturnKey, true);
    Frame();
    Key(kReturnKey, false);
    Frame();
  }

  int SelectGunman() {
    for (const EditorObject& o : app.Editor().Model().Objects())
      if (o.name == "gm") app.Editor().Panels().selected = o.id;
    Frame();
    return app.Editor().Panels().selected;
  }
};

TEST_F(EditorPanelsTest, TheSelectedPanelsControlsRenameAndDelete) {
  struct Case {
    const char* control;
    std::function<void()> use;
    const char* name;  // the gunman's name after; null: he is gone
  };
  constexpr int kBackspaceKey = 0x0E;
  const Case cases[] = {
      {"a name typed and Return renames him",
       [this] {
         Click(kNameBox);
         for (int i = 0; i < 3; ++i) {
           Key(kBackspaceKey, true);
           Frame();
           Key(kBackspaceKey, false);
           Frame();
         }
         Type("g7");
         Return();
       },
       "g7"},
      {"a name too long is refused and said",
       [this] {
         Click(kNameBox);
         Type("toolong");
         Return();
       },
       "gm"},
      {"Delete removes him while a name is typed", [this] {
         Click(kNameBox);
         Type("x");
         Click(kDeleteButton);
       },
       nullptr},
      {"Delete removes him", [this] { Click(kDeleteButton); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    const int id = SelectGunman();
    ASSERT_NE(app.Editor().Model().FindObject(id), nullptr);
    const size_t steps = app.Editor().Model().UndoCount();
    c.use();
    const EditorObject* after = app.Editor().Model().FindObject(id);
    if (!c.name) {
      EXPECT_EQ(after, nullptr) << "still there";
      EXPECT_EQ(app.Editor().Panels().selected, -1);
      EXPECT_EQ(app.Editor().Model().UndoCount(), steps + 1);
    } else {
      ASSERT_NE(after, nullptr);
      EXPECT_EQ(after->name, c.name);
      EXPECT_EQ(app.Editor().Model().UndoCount(), steps + (after->name != "gm"));
      if (after->name == "gm") {
        EXPECT_FALSE(app.Editor().Panels().message.empty()) << "refused unsaid";
      }
    }
    // Each case starts from the gunman as the level has him.
    while (app.Editor().Model().UndoCount() > 0) app.Editor().Model().Undo();
    app.Editor().Panels().message.clear();
    Frame();
  }
}

TEST_F(EditorPanelsTest, LeavingWithUnsavedChangesAsksFirst) {
  const float flat = Highest();
  struct Case {
    const char* answer;
    const int* button;
    bool left, saved;
  };
  const Case cases[] = {
      {"Cancel stays", kCancel, false, false},
      {"Drop them leaves with the level as saved", kDropThem, true, false},
      {"Save them saves, then leaves", kSaveThem, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    if (!app.Editor().IsOpen()) {
      ASSERT_TRUE(app.OpenEditor());
    }
    Frame();
    Hold(480, 600, 10);
    ASSERT_TRUE(app.Editor().Model().IsModified());
    app.OnKeyDown(vk::kEscape, scan::kEscape);
    Frame();
    EXPECT_TRUE(app.Editor().Editing()) << "left without asking";
    Frame();  // the question settles in the middle
    Click(c.button);
    EXPECT_EQ(app.Editor().IsOpen(), !c.left);
    EXPECT_EQ(app.Editor().Panels().asking, EditorPanels::Asking::Nothing) << "still asking";
    const float top = Highest();
    if (!c.left) {
      EXPECT_GT(top, flat + 5) << "the changes went";
      app.Editor().Model().Undo();
      continue;
    }
    // What the game plays now, and what the saved level holds.
    if (c.saved)
      EXPECT_GT(top, flat + 5);
    else
      EXPECT_EQ(top, flat) << "dropped changes stayed in the level";
    World check;
    ASSERT_TRUE(check.Load(nullptr, "..\\maps\\flat.ini", nullptr, nullptr, nullptr, nullptr));
    float saved = -1e9f;
    const Terrain& t = check.GetTerrain();
    for (int r = 0; r < t.MapHeight(); ++r)
      for (int col = 0; col < t.MapWidth(); ++col) saved = std::max(saved, t.Height(col, r));
    EXPECT_EQ(saved > flat + 5, c.saved);
  }
}


TEST_F(EditorMode, APressOnAPanelPaintsNothingAndOneOnTheWorldDoes) {
  // The editor looks down on the player from behind: the middle of the screen
  // right of the panels is ground.
  const float flat = Highest();
  // Ground under the window too, where a press that got through would paint.
  const Ray under = ScreenRay(app.GetWorld().GetCamera().ViewMatrix(0),
                              app.Backend().GetTransform(TransformType::Projection), 200, 300, 640, 480);
  ASSERT_TRUE(PickSurface(app.GetWorld().GetTerrain(), under, 1000, false));
  Hold(200, 300, 10);  // on the editor's window
  EXPECT_EQ(Highest(), flat) << "a press on a panel raised the ground";
  EXPECT_EQ(app.Editor().Model().UndoCount(), 0u);
  Hold(480, 300, 10);
  EXPECT_GT(Highest(), flat + 5);
  EXPECT_EQ(app.Editor().Model().UndoCount(), 1u) << "one stroke is one step";
}

TEST_F(EditorMode, TheWorldWaitsWhileEdited) {
  Entity* gunman = Gunman();
  ASSERT_NE(gunman, nullptr);
  const Vec3 at = gunman->placement.position;
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_EQ(gunman->placement.position, at) << "the gunman hunted while the level was edited";
  EXPECT_EQ(app.GetWorld().GetAvatar().health, Avatar::kFullHealth);
}

TEST_F(EditorMode, PlayFromHereComesBackToTheLevelAsItWas) {
  Avatar& player = app.GetWorld().GetAvatar();
  const Vec3 start = player.placement.position;
  const Vec3 gunmanAt = Gunman()->placement.position;
  const int placed = PlacedCount(), armed = Armed();
  ASSERT_GT(armed, 0);
  // Play from a point 40 units east of the player's start: he stands there.
  app.Editor().eye = {start.x + 40, start.y + 50, start.z};
  app.OnKeyDown(vk::kF1 + 5, kF6);
  ASSERT_TRUE(app.Editor().Playing());
  EXPECT_NEAR(player.placement.position.x, start.x + 40, 0.01f);
  EXPECT_NEAR(player.placement.position.z, start.z, 0.01f);
  EXPECT_NEAR(player.placement.position.y, start.y, 0.01f);
  // Ten seconds of play: the gunman comes for him and shoots.
  for (int i = 0; i < 200; ++i) Frame();
  ASSERT_NE(Gunman(), nullptr);
  EXPECT_GT(Length(Gunman()->placement.position - gunmanAt), 1) << "nothing played";
  EXPECT_LT(player.health, Avatar::kFullHealth) << "nothing played";
  // Play adds to the level: a script's spawn, and his own weapon dropped.
  ASSERT_NE(app.GetWorld().PlaceObject("..\\art\\characters\\terrorist.ini", start.x - 30, start.z, 0,
                                       "spawned", 7),
            nullptr);
  Entity* weapon = player.CurrentChild();
  ASSERT_NE(weapon, nullptr);
  player.RemoveChild(player.currentChild);
  EXPECT_GT(PlacedCount(), placed);

  app.OnKeyDown(vk::kEscape, scan::kEscape);
  ASSERT_TRUE(app.Editor().Editing());
  EXPECT_EQ(PlacedCount(), placed) << "what play made outlived it";
  EXPECT_EQ(app.GetWorld().FindByName("spawned"), -1);
  EXPECT_EQ(Armed(), armed);
  EXPECT_EQ(Gunman()->placement.position, gunmanAt);
  EXPECT_GT(Gunman()->health, 0);
  EXPECT_EQ(player.placement.position, start);
  EXPECT_EQ(player.health, Avatar::kFullHealth);

  // Escape once more leaves the editor, and the game plays on.
  app.OnKeyDown(vk::kEscape, scan::kEscape);
  EXPECT_FALSE(app.Editor().IsOpen());
}

TEST_F(EditorMode, TheLevelsEndDuringPlayFromHereComesBackToTheEditor) {
  // A level's scripts end it or call for the next one; played from the
  // editor, either brings the level maker back to the level he is making.
  struct Case {
    const char* script;
    const char* said;
  };
  const Case cases[] = {
      {"MovieMode(1);\nShowEndScreen(\"You won\\nTime 1:05\");\n", "The level ended: You won"},
      {"LoadLevel(\"..\\\\maps\\\\next.ini\");\n", "The level asked to load ..\\maps\\next.ini"},
  };
  MapSpec next;
  WriteMap("..\\maps\\next.ini", next, 16, 16, [](int, int) -> uint8_t { return 10; },
           [](int, int) -> uint8_t { return 0; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    app.Editor().StartPlay();
    ASSERT_TRUE(app.Editor().Playing());
    dir.Write("scripts/ending.shil", c.script);
    ASSERT_GE(app.Scripts().Load("..\\scripts\\ending.shil"), 0);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(app.Editor().Editing());
    EXPECT_EQ(app.Editor().Model().MapPath(), "..\\maps\\flat.ini");
    EXPECT_EQ(app.GetWorld().GetTerrain().MapWidth(), 64) << "another level was loaded";
    EXPECT_FALSE(app.GetWorld().InMovieMode()) << "the closing scene goes on over the editor";
    EXPECT_EQ(app.Editor().Panels().message.rfind(c.said, 0), 0u) << app.Editor().Panels().message;
    // Nothing is left over to freeze the next play.
    const Vec3 gunmanAt = Gunman()->placement.position;
    app.Editor().StartPlay();
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_TRUE(app.Editor().Playing());
    EXPECT_GT(Length(Gunman()->placement.position - gunmanAt), 1) << "the world held still";
    app.Editor().StopPlay();
  }
}

TEST_F(EditorMode, OpenedAgainAfterPlayTheEditorStillMovesWhatItShows) {
  // Played from here, back, left and opened again: the records must still
  // hold the entities the world draws.
  for (bool kill : {false, true}) {
    SCOPED_TRACE(kill ? "the gunman killed in play" : "played from here before");
    app.Editor().StartPlay();
    for (int i = 0; i < 10; ++i) Frame();
    app.Editor().StopPlay();
    app.OnKeyDown(vk::kEscape, scan::kEscape);
    ASSERT_FALSE(app.Editor().IsOpen());
    if (kill) {
      Frame();
      app.GetWorld().RemovePlaced(*app.GetWorld().Placed(app.GetWorld().FindByName("gm")));
    }
    ASSERT_TRUE(app.OpenEditor());
    Frame();
    int id = -1;
    for (const EditorObject& o : app.Editor().Model().Objects())
      if (o.name == "gm") id = o.id;
    ASSERT_TRUE(app.Editor().Model().Move(id, kSide / 2 + 30, kSide / 2));
    ASSERT_NE(Gunman(), nullptr) << "his record lost him";
    EXPECT_NEAR(Gunman()->placement.position.x, kSide / 2 + 30, 0.01f);
    int gunmen = 0;
    for (int slot = 0; slot < World::kPlacedSlots; ++slot)
      if (const Entity* e = app.GetWorld().Placed(slot); e && e->name == "gm") ++gunmen;
    EXPECT_EQ(gunmen, 1);
    app.Editor().Model().Undo();
  }
}

TEST_F(EditorMode, EachPlayFromHereFightsTheLevelFromItsStart) {
  for (int play = 0; play < 2; ++play) {
    SCOPED_TRACE(play);
    app.GetWorld().SetMovieText("");
    app.Editor().StartPlay();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(app.GetWorld().MovieText(), "fight") << "the level's fight did not begin";
    app.Editor().StopPlay();
  }
}

TEST_F(EditorMode, SelectPicksOnAClickAndADragCarriesTheObjectByItsTravel) {
  app.Editor().Panels().tool = EditorTool::Select;
  // The camera a little west, so that he shows right of the editor's window.
  app.Editor().eye.x -= 50;
  Frame();
  struct Case {
    const char* press;
    int dx, dy;  // the pointer's travel while held
    bool moves;
  };
  // Pressed a little off his middle, so that a drag that snapped his centre
  // to the pointer would show.
  const Case cases[] = {
      {"a click selects and moves nothing", 0, 0, false},
      {"a wobble within the dead zone is a click", 2, 2, false},
      {"a drag carries him", 0, 60, true},
      {"a drag sideways too", 40, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    const size_t steps = app.Editor().Model().UndoCount();
    app.Editor().Panels().selected = -1;
    const Vec3 from = Gunman()->placement.position;
    auto [x, y] = ScreenOf(from);
    x += 3;
    y += 2;
    ASSERT_GT(x, 400) << "the gunman is behind the editor's window";
    Send(SDL_MOUSEMOTION, x, y);
    Frame();
    Send(SDL_MOUSEBUTTONDOWN, x, y);
    Frame();
    const int id = app.Editor().Panels().selected;
    ASSERT_NE(app.Editor().Model().FindObject(id), nullptr) << "nothing picked";
    EXPECT_EQ(app.Editor().Model().FindObject(id)->name, "gm");
    const Vec3 grabbed = *app.Editor().Pointed();
    Send(SDL_MOUSEMOTION, x + c.dx, y + c.dy);
    Frame();
    EXPECT_EQ(Gunman()->placement.position, from) << "moved before he was let go";
    const Vec3 to = *app.Editor().Pointed();
    Send(SDL_MOUSEBUTTONUP, x + c.dx, y + c.dy);
    Frame();
    EXPECT_EQ(app.Editor().Panels().selected, id) << "the release lost the selection";
    if (!c.moves) {
      EXPECT_EQ(Gunman()->placement.position, from);
      EXPECT_EQ(app.Editor().Model().UndoCount(), steps) << "a click recorded a step";
      continue;
    }
    // By the pointer's travel on the ground, not to where it points.
    EXPECT_NEAR(Gunman()->placement.position.x, from.x + to.x - grabbed.x, 0.01f);
    EXPECT_NEAR(Gunman()->placement.position.z, from.z + to.z - grabbed.z, 0.01f);
    EXPECT_GT(Length(to - grabbed), 10);
    EXPECT_EQ(app.Editor().Model().UndoCount(), steps + 1);
  }
}

TEST_F(EditorMode, KeysAndTheWheelTurnRemoveAndUndo) {
  EditorPanels& panels = app.Editor().Panels();
  for (const EditorObject& o : app.Editor().Model().Objects())
    if (o.name == "gm") panels.selected = o.id;
  ASSERT_EQ(Heading(), 180);
  constexpr int kQ = 0x10, kE = 0x12, kZ = 0x2C, kLeftCtrl = 0x1D;
  Key(kE, true);  // past 180 it comes round to -165
  EXPECT_EQ(Heading(), -165);
  Key(kQ, true);
  Key(kQ, true);
  EXPECT_EQ(Heading(), 165);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = -2;
  Send(SDL_MOUSEMOTION, 700, 300);  // over the world, not the window
  app.OnInputEvent(wheel);
  Frame();
  EXPECT_EQ(Heading(), 135);
  Key(scan::kDelete, true);
  EXPECT_EQ(Gunman(), nullptr);
  Key(kLeftCtrl, true);
  Frame();  // the frame reads Ctrl as held
  Key(kZ, true);
  Key(kLeftCtrl, false);
  ASSERT_NE(Gunman(), nullptr) << "Ctrl+Z brought nothing back";
  EXPECT_EQ(Gunman()->placement.yaw, 135 * 0.017453292f);
}

TEST_F(EditorPanelsTest, ClosingTheWindowWithUnsavedChangesAsksFirst) {
  EXPECT_TRUE(app.MayQuit()) << "nothing to lose, yet asked";
  Hold(480, 600, 10);
  ASSERT_TRUE(app.Editor().Model().IsModified());
  EXPECT_FALSE(app.MayQuit());
  EXPECT_EQ(app.Editor().Panels().asking, EditorPanels::Asking::Quit);
  EXPECT_TRUE(app.MayQuit()) << "a second close is a close";
  Frame();
  Frame();
  EXPECT_FALSE(app.QuitRequested());
  Click(kDropThem);
  EXPECT_TRUE(app.QuitRequested());
}

TEST_F(EditorMode, EditOnTheConsoleLeavesAndComesBack) {
  Console("edit\n");
  EXPECT_FALSE(app.Editor().IsOpen());
  EXPECT_EQ(app.GetWorld().GetCamera().mode, Camera::kFirstPerson) << "the player's camera is back";
  Console("edit\n");
  EXPECT_TRUE(app.Editor().Editing());
  EXPECT_EQ(app.GetWorld().GetCamera().mode, Camera::kFree);
}

TEST_F(EditorMode, ANewLevelIsWrittenLoadedAndEdited) {
  NewLevelSpec spec;
  spec.mapPath = "..\\maps\\island.ini";
  spec.width = spec.height = 65;
  spec.spacing = 8;
  spec.groundHeight = 50;
  ASSERT_TRUE(app.CreateLevel(spec));
  EXPECT_TRUE(app.Editor().Editing());
  EXPECT_EQ(app.Editor().Model().MapPath(), spec.mapPath);
  const Terrain& ground = app.GetWorld().GetTerrain();
  EXPECT_EQ(ground.MapWidth(), 65);
  EXPECT_EQ(ground.Spacing(), 8);
  EXPECT_EQ(ground.Height(30, 30), 50);
  // One that cannot be made leaves the editor on the level it was on.
  spec.mapPath = "..\\maps\\tiny.ini";
  spec.width = 1;
  EXPECT_FALSE(app.CreateLevel(spec));
  EXPECT_EQ(app.Editor().Model().MapPath(), "..\\maps\\island.ini");
  EXPECT_FALSE(app.Editor().Panels().message.empty());
}

}  // namespace
