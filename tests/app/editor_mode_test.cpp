// The level editor inside a started game (Null back end, a flat fixture level
// with the shipped player and a gunman): the panels keep the pointer to
// themselves, the world waits while it is edited, and play from here comes
// back to the level as it was.
#include <gtest/gtest.h>

#include <SDL.h>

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
    ASSERT_TRUE(StartNullGame(app, "..\\maps\\flat.ini"));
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

  Entity* Gunman() {
    for (const EditorObject& o : app.Editor().Model().Objects())
      if (o.name == "gm") return app.GetWorld().Resolve(o.entity);
    return nullptr;
  }

  TempGameDir dir;
  GameApp app;
};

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

  app.OnKeyDown(vk::kEscape, scan::kEscape);
  ASSERT_TRUE(app.Editor().Editing());
  EXPECT_EQ(Gunman()->placement.position, gunmanAt);
  EXPECT_GT(Gunman()->health, 0);
  EXPECT_EQ(player.placement.position, start);
  EXPECT_EQ(player.health, Avatar::kFullHealth);

  // Escape once more leaves the editor, and the game plays on.
  app.OnKeyDown(vk::kEscape, scan::kEscape);
  EXPECT_FALSE(app.Editor().IsOpen());
}

TEST_F(EditorMode, SelectPicksAnObjectAndADragMovesIt) {
  app.Editor().Panels().tool = EditorTool::Select;
  // The camera a little west, so that he shows right of the editor's window.
  app.Editor().eye.x -= 50;
  Frame();
  const Vec3 from = Gunman()->placement.position;
  const auto [x, y] = ScreenOf(from);
  ASSERT_GT(x, 400) << "the gunman is behind the editor's window";
  // Pressed on him, dragged 60 pixels down and let go there.
  Send(SDL_MOUSEMOTION, x, y);
  Frame();
  Send(SDL_MOUSEBUTTONDOWN, x, y);
  Frame();
  const int id = app.Editor().Panels().selected;
  ASSERT_NE(app.Editor().Model().FindObject(id), nullptr) << "nothing picked";
  EXPECT_EQ(app.Editor().Model().FindObject(id)->name, "gm");
  Send(SDL_MOUSEMOTION, x, y + 60);
  Frame();
  EXPECT_EQ(Gunman()->placement.position, from) << "moved before he was let go";
  const Vec3 to = *app.Editor().Pointed();
  Send(SDL_MOUSEBUTTONUP, x, y + 60);
  Frame();
  EXPECT_NEAR(Gunman()->placement.position.x, to.x, 0.01f);
  EXPECT_NEAR(Gunman()->placement.position.z, to.z, 0.01f);
  EXPECT_GT(Length(to - from), 10);
  EXPECT_EQ(app.Editor().Model().UndoCount(), 1u);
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
