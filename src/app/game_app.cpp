#include "app/game_app.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "entities/avatar.h"
#include "entities/weapon.h"
#include "files/file_errors.h"
#include "files/ini_file.h"
#include "files/paths.h"
#include "render/screenshot.h"
#include "input/key_codes.h"
#include "world/random.h"

namespace {

constexpr const char* kSystemIni = "..\\system\\system.ini";
constexpr const char* kAnimationList = "..\\art\\characters\\anim_terrorist.3da";
// The level scripts of a map that names none of its own.
constexpr const char* kDefaultIntro = "..\\scripts\\intro.shil";
constexpr const char* kDefaultBattle = "..\\scripts\\boss_battle.shil";
constexpr PackedColor kLogColour = 0xff00ff00;
constexpr PackedColor kWhite = 0xffffffff;
constexpr PackedColor kRed = 0xffff0000;
constexpr float kDegreesToRadians = 0.017453292f;
// "You have died": a line is this fraction of the screen height.
constexpr const char* kDeathFace = "Verdana";
constexpr int kDeathTextLines = 12;
// The end screen's headline and its other lines, in faces used for nothing else.
constexpr const char* kEndHeadlineFace = "Georgia";
constexpr const char* kEndTextFace = "Trebuchet MS";
// The wound flash: a band a tenth of the screen deep, at most this opaque.
constexpr int kHurtBandFraction = 10;
constexpr float kHurtAlpha = 160;
// Under water: how far one sees (world units) and the colour over the view.
constexpr float kWaterSight = 60;
constexpr PackedColor kWaterTint = 0x1a4a6a;
constexpr int kWaterTintAlpha = 110;
// How far the avatar reaches to use, pick up or talk to something.
constexpr float kUseDistance = 30;

// The text's lines, split at line feeds.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::string_view rest = text; !rest.empty();) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return lines;
}

std::unique_ptr<ScriptInput> OpenScript(std::string_view path) {
  std::FILE* f = paths::Open(path, "rb").release();
  if (!f) return nullptr;
  return std::make_unique<ScriptFileInput>(f);
}

}  // namespace

GameApp::GameApp() : scripts(OpenScript, GameScriptFunctions(scriptContext)), meshes(*this) {
  SetTextPrinter(&fonts);
  // Scenes are timed by the game's clock: with fixed steps they play the same
  // on every run, however fast the frames go.
  scripts.SetClock([this] { return timer.Milliseconds(); });
  editor.onPlay = [this] { RestartBattle(); };
}

GameApp::~GameApp() {
  // Scripts print into the console: stop them while it still exists.
  scripts.Flush();
  music.Release();
  FileErrors::SetSink({});
}

void GameApp::Log(std::string_view text) {
  startupLog += text;
  for (char c : text) {
    if (c == '\n') {
      std::printf("%s\n", logLine.c_str());
      std::fflush(stdout);
      logLine.clear();
    } else {
      logLine += c;
    }
  }
}

void GameApp::ShowStartupLog() {
  if (!HasDevice()) return;
  defaultFont = fonts.GetOrCreate("Tahoma", 10);
  Clear();
  BeginScene();
  fonts.DrawText(defaultFont, 10, 10, false, kLogColour, startupLog);
  EndScene();
  Present(true);
}

void GameApp::Print(std::string_view text) {
  if (ui.Console()) {
    ui.Print(text);
  } else {
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
  }
}

bool GameApp::Start(SDL_Window* window, const LauncherChoice& choice) {
  chosenMode = choice.mode;
  chosenMode.fullScreen = choice.windowed ? 0 : 1;
  levelPath = choice.levelPath;
  FileErrors::SetSink([this](std::string_view line) { Print(line); });
  FileErrors::CheckReadable(kSystemIni, "using the defaults");
  settings = ReadGameSettings();
  std::vector<std::string> problems;
  controls.Load(kSystemIni, &problems);
  for (const std::string& p : problems) Print(p + "; the default is kept");
  input.SetKeyNames(controls.keyNames);
  if (!InitSubsystems(window)) return false;
  RestoreRenderState();
  started = true;
  game_random::Seed(game_random::kStartSeed);

  Log("Mesh Manager      ");
  ShowStartupLog();
  meshes.Init();
  Log("[OK]\n");

  Log("User Interface    ");
  ShowStartupLog();
  ui.Init(*this, fonts, [this](const UiEvent& e) { return OnUiEvent(e); });
  ui.Messages().enabled = IniFile::ReadInt(kSystemIni, "ui", "messages", 1) != 0;
  scripts.SetDefaultOwner(&ui.Messages());
  Print("** System Objects Init Ok!");
  Log("[OK]\n");

  Log("World Map Data    ");
  ShowStartupLog();
  world.SetMessages([this](std::string_view line) { Print(line); });
  world.SetScripts(&characterScripts);
  if (LoadLevel(levelPath)) Print("::" + levelPath + " Loaded Successfully");
  Log("[OK]\n");
  Print("::Scene Tree Creation OK");
  Print("::LocalPlayer Loaded Successfully!");

  FollowPlayer();
  ApplySettings(false);
  Print("::Misc Data Load OK");
  Print("Game Start Successful!");
  Clear();

  animations.Load(*this, meshes, kAnimationList);
  Backend().SetRenderState(RenderState::FogEnable, 0);
  StartScripts();
  return true;
}

bool GameApp::InitSubsystems(SDL_Window* window) {
  int viewDistance = IniFile::ReadInt(kSystemIni, "map", "viewdistance",
                                     static_cast<int>(Weather::kDefaultViewDistance));
  SetInterfaceScaling(settings.Get(Setting::InterfaceScale) != 0);
  if (Create(window, chosenMode, static_cast<float>(viewDistance)) != 0) {
    const char* text =
        "D3D8 could not be initialized properly. Make sure that you have the latest d3d8 "
        "drivers installed.";
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "D3D Init Failed", text, window) != 0)
      std::fprintf(stderr, "D3D Init Failed: %s (%s)\n", text, ErrorText().c_str());
    return false;
  }
  // Creating the device again (a resize) keeps its buffers and textures, so
  // the fonts and every slot the interface holds stay valid.
  if (!fontsOnDevice) {
    fonts.SetDevice(this);
    fontsOnDevice = true;
  }
  Log("D3D8 Device       [OK]\n");

  Log("MP3 Subsystem     ");
  ShowStartupLog();
  music.Init();
  Log("[OK]\n");

  Log("Input Subsystem   ");
  ShowStartupLog();
  if (window) {
    input.Init(window);
  } else {
    input.InitHeadless(DisplayWidth(), DisplayHeight());
  }
  Log("[OK]\n");

  Log("Sound Subsystem   ");
  ShowStartupLog();
  sound.Init();
  Log("[OK]\n");

  Log("Network Subsystem ");
  ShowStartupLog();
  network.Init();
  Log("[OK]\n");

  defaultFont = fonts.GetOrCreate("Tahoma", 8);
  // A resize: the interface follows the new size.
  fonts.Rescale();
  ui.Relayout();
  return true;
}

void GameApp::RestoreRenderState() {
  RenderBackend& b = Backend();
  Material m;
  m.diffuse = m.ambient = m.specular = {1, 1, 1, 1};
  b.SetMaterial(m);
  Light sun;
  sun.type = LightType::Directional;
  sun.diffuse = {1, 1, 1, 0};
  sun.specular = {1, 1, 1, 0};
  sun.direction = Normalize({0, -1, 0});
  sun.range = 1000;
  b.SetLight(0, sun);
  b.LightEnable(0, true);
  b.SetRenderState(RenderState::Lighting, 1);
  b.SetRenderState(RenderState::AlphaTestEnable, 1);
  b.SetRenderState(RenderState::AlphaRef, 10);
  b.SetRenderState(RenderState::Ambient, 0xff0a0a0a);
  b.SetRenderState(RenderState::DitherEnable, 1);
  b.SetRenderState(RenderState::CullMode, static_cast<uint32_t>(CullMode::CounterClockwise));
}

void GameApp::StartScripts() {
  Backend().SetRenderState(RenderState::AlphaBlendEnable, 0);
  Backend().SetRenderState(RenderState::Lighting, 0);
  // A level loaded during play ends the scripts of the one before.
  for (const LevelScript* s : {&intro, &battle})
    if (Running(*s)) scripts.Kill(s->slot);
  // Objectives and the end screen are the level's: its scripts set their own.
  ui.SetObjective("");
  endScreen.clear();
  intro = StartLevelScript("intro", kDefaultIntro);
  battle = StartLevelScript("battle", kDefaultBattle);
  world.ApplyWeather(this);
}

bool GameApp::Running(const LevelScript& script) const {
  const GameScript* running = scripts.Script(script.slot);
  return running && running->Path() == script.path;
}

GameApp::LevelScript GameApp::StartLevelScript(const char* key, const char* fallback) {
  std::string path = IniFile::ReadString(levelPath, "scripts", key);
  if (!IniFile::Found(path)) path = fallback;
  const int slot = scripts.Load(path);
  return {slot, path};
}

void GameApp::PollNetwork() {
  std::string line;
  chat.ReceiveLine(line);
  if (!line.empty()) Print(TranslateColours(line, true));
  if (std::string lost = chat.TakeLostReason(); !lost.empty()) Print("telconnect: " + lost);

  ReportConnection();
  // Every waiting message, as long as the frame can spare the time: a busy
  // server never builds a backlog, a flooding one never stalls the game.
  const auto end = std::chrono::steady_clock::now() + kNetworkBudget;
  std::vector<uint8_t> raw;
  while (std::chrono::steady_clock::now() < end && network.PopMessage(raw)) HandleMessage(raw);
}

void GameApp::ReportConnection() {
  while (std::optional<NetStatus> status = network.TakeStatus()) {
    const std::string server = network.ServerAddress();
    switch (*status) {
      case NetStatus::kConnected:
        Print("Connected to the game server at " + server);
        network.Send(EncodeHello(), true);
        network.Send(EncodePlayerName(playerName), true);
        network.Send(EncodeNewCharacter("NPC", "Terrorist", 0), true);
        break;
      case NetStatus::kRefused:
        Print("connect: the game server at " + server + " refused the connection");
        break;
      case NetStatus::kNoAnswer:
        Print("connect: no answer from " + server + " within " +
              std::to_string(NetClient::kConnectTimeoutMs / 1000) + " seconds");
        break;
      case NetStatus::kLost:
        Print("Lost the connection to the game server at " + server);
        world.RemoveAllNetworked();
        break;
    }
  }
  if (network.TakeDropNotice())
    Print("The game server sends more than the game can take: old movement was dropped");
}

void GameApp::HandleMessage(std::span<const uint8_t> raw) {
  std::optional<NetMessage> m = DecodeNetMessage(raw);
  if (!m) return;  // unknown type or broken layout
  switch (m->type) {
    case NetMessageType::kChatText:
      Print(m->text);
      break;
    case NetMessageType::kNewCharacter:
      if (world.SpawnNetworked(m->text, m->id) >= 0) world.FindById(m->id)->name = m->name;
      break;
    case NetMessageType::kMovement:
      if (Entity* e = world.FindById(m->id)) {
        // Far off, or standing: there is no walk left to smooth the gap, so the
        // figure stands where the player does, and stops.
        const bool standing = m->velocity.x == 0 && m->velocity.z == 0;
        if (Length(e->placement.position - m->position) > 10 || standing)
          e->placement.position = m->position;
        if (auto* figure = dynamic_cast<Avatar*>(e); figure && standing) figure->smoothed = {};
        e->placement.position.y = m->position.y;
        e->placement.yaw = m->yaw;
        e->SetTarget({m->position.x, 0, m->position.z});
        e->SetVelocity(m->velocity.x, m->velocity.y, m->velocity.z);
        e->UpdateBounds();
      }
      break;
    case NetMessageType::kCharacterLeft:
      world.RemoveById(m->id);
      break;
    case NetMessageType::kOwnId:
      world.GetAvatar().id = m->id;
      break;
    case NetMessageType::kHello:
    case NetMessageType::kPlayerName:
      break;  // ours to send, not to receive
  }
}

void GameApp::AdvanceClock() {
  timer.Tick();
  frameTime = timer.FrameTime();
  if (frameTime > 0.1111111111f) frameTime = kMaxFrameTime;
  // Nothing of the level's own runs while it is being edited.
  if (!editor.Editing()) scripts.Update();
}

void GameApp::ApplyControls() {
  input.Poll();
  keyCharEaten = false;
  if (editor.Editing()) {
    mouseLookActive = false;
    input.SetRelativeMotion(false);
    if (ui.GetMode() == UiManager::kModeHidden) OnEditorRequests(editor.Frame(frameTime));
    return;
  }
  if (ui.GetMode() != UiManager::kModeHidden) {
    mouseLookActive = false;
    input.SetRelativeMotion(false);
    return;
  }
  Avatar& avatar = world.GetAvatar();
  Camera& camera = world.GetCamera();
  GamePad& pad = input.Pad();
  auto held = [&](Action action) { return controls.Held(action, input); };
  if (avatar.health < lastHealth) pad.Rumble();
  lastHealth = avatar.health;

  // The cursor is re-centred every frame, looked with or not, so that a
  // skipped frame does not come back as one big turn. Where it was left before
  // play began or resumed (on a menu button, say) is no turn either, and the
  // click that closed the menu is no shot.
  if (!mouseLookActive) {
    input.SetRelativeMotion(true);
    input.GetMouseDelta();
    input.GetMouseDelta();
    input.HoldBackButtons();
    mouseLookActive = true;
  }
  constexpr float kTriggerPulled = 0.5f;
  if (held(Action::Fire) || pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kTriggerPulled)
    avatar.Act(0, 0, 0, timer.CurrentTime());
  if (held(Action::SlowMotion) || pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kTriggerPulled)
    frameTime *= 0.5f;
  auto [dx, dy] = input.GetMouseDelta();
  if (frameTime < 1 && !world.InLightmapPass()) {
    const float step = mouseSensitivity * 0.05f * kDegreesToRadians;
    // The stick turns at a rate, the mouse by how far it went.
    const float padStep = Controls::kPadTurnRate * controls.padLookScale * kDegreesToRadians * frameTime;
    const float turn = step * controls.mouseScaleX * static_cast<float>(dx) +
                       padStep * pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX);
    const float tilt =
        step * controls.mouseScaleY * static_cast<float>(dy) * (settings.Get(Setting::InvertMouse) ? -1.0f : 1.0f) +
        padStep * pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY) * (controls.invertPad ? -1.0f : 1.0f);
    avatar.placement.yaw += turn;
    if (camera.mode != Camera::kFree)
      camera.pitch = std::clamp(camera.pitch + tilt, -Camera::kMaxPitch, Camera::kMaxPitch);
    avatar.placement.pitch = camera.mode == Camera::kFirstPerson ? camera.pitch : 0;
  }

  const float speed = held(Action::WalkSlowly) ? 0.4f * avatar.maxSpeed : avatar.maxSpeed;
  float forward = 0, strafe = 0;
  if (!world.InMovieMode()) {
    if (held(Action::WalkBack)) forward -= speed;
    if (held(Action::WalkForward)) forward += speed;
    if (held(Action::StrafeRight)) strafe = speed;
    if (held(Action::StrafeLeft)) strafe -= speed;
    // The left stick walks as fast as it is pushed over.
    forward = std::clamp(forward - speed * pad.Axis(SDL_CONTROLLER_AXIS_LEFTY), -speed, speed);
    strafe = std::clamp(strafe + speed * pad.Axis(SDL_CONTROLLER_AXIS_LEFTX), -speed, speed);
    for (int i = 0; i < 6; ++i)
      if (held(static_cast<Action>(static_cast<int>(Action::Item1) + i))) {
        avatar.SelectChild(i);
        break;
      }
    if (held(Action::Jump) || pad.IsDown(SDL_CONTROLLER_BUTTON_A))
      avatar.Act(2, speed, 0, timer.CurrentTime());
    if (input.IsKeyDown(scan::kC)) avatar.Act(3, 0, 0, timer.CurrentTime());
    if (held(Action::Reload) || pad.IsDown(SDL_CONTROLLER_BUTTON_X)) {
      if (avatar.health <= 0 && editor.Playing())
        editor.StartPlay(true);  // again from the same place, with the level as it was
      else if (avatar.health <= 0)
        world.Restart();
      else
        avatar.Act(1, 0, 0, timer.CurrentTime());
    }
    if (held(Action::CameraFirstPerson)) camera.mode = Camera::kFirstPerson;
    if (held(Action::CameraFollow)) camera.mode = Camera::kFollow;
    if (held(Action::CameraFree)) camera.mode = Camera::kFree;
    if (held(Action::CameraCloser)) camera.distance -= 10 * frameTime;
    if (held(Action::CameraFarther)) camera.distance += 10 * frameTime;
  }
  avatar.Walk(forward, strafe);
}

void GameApp::StepWorld() {
  // The game is won: the world holds still behind the end screen.
  if (!endScreen.empty()) return;
  // Measured as elapsed time, so that the clock's start and its wrap-around
  // do not turn into a broadcast every frame.
  if (TimeMs() - lastBroadcast > 100) {
    Avatar& a = world.GetAvatar();
    network.Send(EncodeMovement(static_cast<int16_t>(a.id), a.placement.position,
                                {a.GetVelocityX(), a.GetVelocityY(), a.GetVelocityZ()},
                                a.placement.yaw),
                 false);
    lastBroadcast = TimeMs();
  }
  if (!editor.Editing()) {
    world.Update(frameTime);
    animations.Advance(frameTime);
  }
  ui.Messages().Advance(frameTime);
  Camera& camera = world.GetCamera();
  sound.SetListener(camera.EyePosition(camera.distance), camera.yaw);
}

void GameApp::Render() {
  if (!HasDevice() || !started) return;
  RenderBackend& b = Backend();
  b.SetRenderState(RenderState::FogEnable, 1);
  SetViewport(0, 0, DisplayWidth(), DisplayHeight());
  SetFieldOfView(static_cast<int>(world.GetCamera().fov));
  Clear();
  BeginScene();
  // Under water the view closes in to a murky blue; the weather's fog comes
  // back with the surface.
  Camera& camera = world.GetCamera();
  const bool underWater = world.IsUnderWater(camera.EyePosition(camera.distance), nullptr);
  const uint32_t fog[] = {b.GetRenderState(RenderState::FogColor),
                          b.GetRenderState(RenderState::FogStart),
                          b.GetRenderState(RenderState::FogEnd)};
  if (underWater) {
    b.SetRenderState(RenderState::FogColor, 0xff000000u | kWaterTint);
    b.SetRenderStateFloat(RenderState::FogStart, 0);
    b.SetRenderStateFloat(RenderState::FogEnd, kWaterSight);
  }
  world.Draw(*this);
  DrawTransparentQueue();
  editor.DrawWorldMarks();
  b.SetRenderState(RenderState::FogColor, fog[0]);
  b.SetRenderState(RenderState::FogStart, fog[1]);
  b.SetRenderState(RenderState::FogEnd, fog[2]);
  SetWorldTransform(Mat4{});
  b.SetRenderState(RenderState::FogEnable, 0);

  if (underWater)
    DrawScreenRect(0, 0, DisplayWidth(), DisplayHeight(), -1, true, kWaterTintAlpha, kWaterTint);
  // A cut scene shows the world alone: no cross, counters or health over it.
  if (!editor.Editing() && !world.InMovieMode())
    world.GetAvatar().DrawStatus(*this, &world.GetCamera());

  if (!ui.visible && !editor.Editing()) {
    if (showFrameStats) {
      const Vec3 player = world.GetAvatar().placement.position;
      const float rate = timer.FrameRate();
      // One line of the font apart: the font is larger than the lines were
      // spaced for (and grows with the interface).
      const float step = static_cast<float>(std::max(fonts.LineHeight(defaultFont), 10));
      float y = 15 * InterfaceScale();
      auto line = [&](const char* format, auto value) {
        fonts.DrawTextFormat(defaultFont, 0, y, false, kWhite, format, value);
        y += step;
      };
      line("Framerate: %d", static_cast<int>(rate));
      line("Player x: %f", static_cast<double>(player.x));
      line("Camera y: %f", static_cast<double>(world.GetCamera().TargetPosition().y));
      line("Player z: %f", static_cast<double>(player.z));
      line("Objects Drawn: %d", world.DrawnCount());
      line("Objects Tested: %d", world.TestedCount());
      line("Recursion: %d", world.GetTerrain().Recursion());
      line("Polygons: %d", PolygonCount());
      line("Millions of Triangles Per Second: %f",
           static_cast<double>(static_cast<float>(PolygonCount()) * rate * 0.000001f));
    }
    if (world.GetAvatar().health <= 0) DrawDeathText();
    ui.Messages().Draw(*this, fonts);
  }
  if (!endScreen.empty()) DrawEndScreen();
  if (!editor.Editing()) DrawHurtFlash();

  b.SetRenderState(RenderState::FogEnable, 0);
  world.DrawOverlay(*this);
  b.SetRenderState(RenderState::FogEnable, 0);
  if (!world.InMovieMode()) ui.Draw(*this);
  editor.DrawPanels();
  EndScene();
  Present(true);
  // Screenshots are written as the frame is presented.
  for (const std::string& failure : ScreenshotFailures()) Print("Screenshot " + failure);
}

void GameApp::FinishFrame() {
  // Played from the editor, the level's end or its call for the next level
  // ends the play: the level maker comes back to the level he is making.
  if (editor.Playing() && (!scriptContext.endScreen.empty() || !scriptContext.levelRequest.empty())) {
    const std::string ending = std::exchange(scriptContext.endScreen, {});
    const std::string next = std::exchange(scriptContext.levelRequest, {});
    editor.StopPlay();
    const std::vector<std::string_view> lines = Lines(ending);
    editor.Panels().message =
        next.empty() ? "The level ended: " + std::string(lines.empty() ? "" : lines.front())
                     : "The level asked to load " + next + "; it is not loaded while editing";
    Print(editor.Panels().message);
  }
  if (!scriptContext.endScreen.empty()) {
    endScreen = std::exchange(scriptContext.endScreen, {});
    // On the console as well, a line each, where the player can read it again.
    for (std::string_view line : Lines(endScreen)) Print(line);
    // Back to the menu, over the end screen.
    if (ui.GetMode() == UiManager::kModeHidden) ToggleMenu();
  }
  if (!scriptContext.levelRequest.empty()) {
    const std::string path = std::exchange(scriptContext.levelRequest, {});
    if (LoadLevel(path)) StartScripts();
  }
}

void GameApp::DrawEndScreen() {
  constexpr int kEndScreenAlpha = 190;
  DrawScreenRect(0, 0, DisplayWidth(), DisplayHeight(), -1, true, kEndScreenAlpha, 0x000000);
  const std::vector<std::string_view> lines = Lines(endScreen);
  // The first line is the headline, the others a third its size. A face keeps
  // the size it was first made at, so each size has a face of its own.
  const int big = fonts.GetOrCreate(kEndHeadlineFace, std::max(DisplayHeight() / kDeathTextLines, 8));
  const int small = fonts.GetOrCreate(kEndTextFace, std::max(DisplayHeight() / (3 * kDeathTextLines), 8));
  const float cx = static_cast<float>(DisplayWidth() / 2);
  float y = static_cast<float>(DisplayHeight() / 3);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int font = i == 0 ? big : small;
    fonts.DrawText(font, cx, y, true, kWhite, lines[i]);
    y += 1.2f * static_cast<float>(fonts.LineHeight(font));
  }
}

void GameApp::DrawDeathText() {
  // Large enough to read across the room at any resolution; the face is used
  // for nothing else, so its one size is this one.
  const int font = fonts.GetOrCreate(kDeathFace, std::max(DisplayHeight() / kDeathTextLines, 8));
  const float cx = static_cast<float>(DisplayWidth() / 2), cy = static_cast<float>(DisplayHeight() / 2);
  const float half = 0.6f * static_cast<float>(fonts.LineHeight(font));
  fonts.DrawText(font, cx, cy - half, true, kRed, "You have died");
  fonts.DrawText(font, cx, cy + half, true, kRed, "Press R to restart.");
}

void GameApp::DrawHurtFlash() {
  const Avatar& avatar = world.GetAvatar();
  const float f = avatar.HurtFraction();
  if (f <= 0) return;
  // The edge the shot came from: ahead is the top, behind the bottom.
  const float turn = std::remainder(avatar.HurtHeading() - avatar.placement.yaw, 2 * kPi);
  const int w = DisplayWidth(), h = DisplayHeight(), band = h / kHurtBandFraction;
  const int alpha = static_cast<int>(kHurtAlpha * f);
  if (std::fabs(turn) < kPi / 4)
    DrawScreenRect(0, 0, w, band, -1, true, alpha, kRed);
  else if (std::fabs(turn) > 3 * kPi / 4)
    DrawScreenRect(0, h - band, w, h, -1, true, alpha, kRed);
  else if (turn > 0)
    DrawScreenRect(w - band, 0, w, h, -1, true, alpha, kRed);
  else
    DrawScreenRect(0, 0, band, h, -1, true, alpha, kRed);
}

void GameApp::ToggleMenu() {
  // The menu key also skips the opening cut scene; its script hands the camera back.
  if (world.InMovieMode() && Running(intro)) scripts.Kill(intro.slot);
  controlsPage.Cancel();
  ui.ToggleMenu();
  ui.visible = ui.GetMode() != UiManager::kModeHidden;
  const bool open = ui.GetMode() == UiManager::kModeMenu;
  // Once the game is won there is no objective left, and the mission dialog
  // would cover the end screen's lines.
  if (open && !endScreen.empty()) ui.MissionDialog().visible = false;
  world.PlaySound(open ? GameSound::kMenuOpen : GameSound::kMenuClose);
}

void GameApp::ToggleConsole() {
  controlsPage.Cancel();
  ui.ToggleConsole();
  ui.visible = ui.GetMode() != UiManager::kModeHidden;
}

void GameApp::UseNearest() {
  Avatar& avatar = world.GetAvatar();
  Entity* nearest = world.FindNearest(avatar.placement.position, kUseDistance);
  if (!nearest) return;
  if (!nearest->collectible) {
    nearest->Act(0, 0, 0, timer.CurrentTime());  // used or talked to
    return;
  }
  const std::string label = nearest->label;
  if (nearest->givesAmmo > 0 || nearest->givesHealth > 0) {
    // Supplies are used up on the spot: rounds into the weapon in hand (up
    // to what it carries at most), health up to full, and the box is gone.
    if (auto* weapon = dynamic_cast<Weapon*>(avatar.CurrentChild()))
      weapon->ammo = std::max(weapon->ammo, std::min(weapon->ammo + nearest->givesAmmo, weapon->maxAmmo));
    avatar.health = std::max(avatar.health, std::min(avatar.health + nearest->givesHealth, Avatar::kFullHealth));
    world.RemovePlaced(*nearest);
  } else {
    avatar.AddChild(nearest);
  }
  // Its shadow goes with it.
  world.InvalidateLightmap();
  world.RenderLightmap(*this);
  world.PlaySound(GameSound::kPickup);
  ui.Messages().AddLine("Picked up " + label + ".");
}

void GameApp::Screenshot() {
  std::string why;
  std::string name = TakeNumberedScreenshot(*this, why);
  if (!why.empty()) Print("Screenshot " + name + " not saved: " + why);
}

void GameApp::OnKeyDown(int key, int scanCode) {
  if (editor.Playing() && (scanCode == EditorMode::kPlayKey ||
                           (!ui.visible && controls.Matches(Action::Menu, scanCode)))) {
    editor.StopPlay();
    return;
  }
  if (editor.Editing()) {
    // The console takes the keys while it is open; the editor the rest, but
    // for screenshots and Escape, which leaves it.
    if (controls.Matches(Action::Console, scanCode)) {
      ToggleConsole();
      keyCharEaten = true;
    } else if (ui.visible) {
      if (controls.Matches(Action::Menu, scanCode))
        ToggleConsole();
      else
        ui.KeyInput(0, key);
    } else if (controls.Matches(Action::Screenshot, scanCode)) {
      Screenshot();
    } else if (!editor.OnKey(scanCode) && controls.Matches(Action::Menu, scanCode)) {
      AskToLeaveEditor();
    }
    return;
  }
  if (controlsPage.Waiting()) {
    controlsPage.Press(scanCode);
    ShowControlRows();
    keyCharEaten = true;
  } else if (controls.Matches(Action::Menu, scanCode)) {
    ToggleMenu();
  } else if (controls.Matches(Action::Screenshot, scanCode)) {
    Screenshot();
  } else if (controls.Matches(Action::Console, scanCode)) {
    ToggleConsole();
    keyCharEaten = true;
  } else if (key == vk::kF1) {
    world.InvalidateLightmap();
    world.RenderLightmap(*this);
  } else if (!ui.visible && !world.InMovieMode() && controls.Matches(Action::Use, scanCode)) {
    UseNearest();
  } else {
    ui.KeyInput(0, key);
  }
}

void GameApp::OnChar(int character, int keyData) {
  // What the console key types (` or ², say) opens the console, not text.
  if (keyCharEaten) {
    keyCharEaten = false;
    return;
  }
  if (character == '`') {
    ToggleConsole();
    return;
  }
  // The editor's panels read typed text from the window's events.
  if (editor.Editing() && !ui.visible) return;
  if (ui.visible) {
    int repeat = keyData <= 14 ? keyData : 1;
    for (int i = 0; i < repeat; ++i) ui.KeyInput(character, -1);
    return;
  }
  // Conversation choices.
  if (!world.InMovieMode() || character < '1' || character > '4') return;
  if (Entity* nearest = world.FindNearest(world.GetAvatar().placement.position, kUseDistance))
    nearest->Act(character - '1', 0, 0, timer.CurrentTime());
}

void GameApp::OnPadButton(int button) {
  if (editor.Editing() && button != SDL_CONTROLLER_BUTTON_BACK) return;  // the editor is the mouse's
  if (button == SDL_CONTROLLER_BUTTON_START) return ToggleMenu();
  if (button == SDL_CONTROLLER_BUTTON_BACK) return ToggleConsole();
  if (!ui.visible) {
    if (world.InMovieMode()) return;
    Avatar& avatar = world.GetAvatar();
    if (button == SDL_CONTROLLER_BUTTON_Y) UseNearest();
    // The shoulders step through the carried items, round.
    const int count = static_cast<int>(avatar.children.size());
    if (count > 0 && button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)
      avatar.SelectChild((avatar.currentChild + 1) % count);
    if (count > 0 && button == SDL_CONTROLLER_BUTTON_LEFTSHOULDER)
      avatar.SelectChild((avatar.currentChild + count - 1) % count);
    return;
  }
  // In menus and dialogs the D-pad moves the pointer, A clicks, B backs out
  // (and stops waiting for a key to bind).
  if (controlsPage.Waiting()) {
    if (button == SDL_CONTROLLER_BUTTON_B) controlsPage.Cancel();
    ShowControlRows();
    return;
  }
  const int step = std::max(DisplayHeight() / 24, 1);
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: padCursorY -= step; break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: padCursorY += step; break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: padCursorX -= step; break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: padCursorX += step; break;
    case SDL_CONTROLLER_BUTTON_A: OnMouseDown(padCursorX, padCursorY); return;
    case SDL_CONTROLLER_BUTTON_B:
      if (ui.GetMode() == UiManager::kModeMenu) ToggleMenu();
      return;
    default: return;
  }
  padCursorX = std::clamp(padCursorX, 0, DisplayWidth() - 1);
  padCursorY = std::clamp(padCursorY, 0, DisplayHeight() - 1);
  OnMouseMove(padCursorX, padCursorY);
}

bool GameApp::SaveControls() {
  input.SetKeyNames(controls.keyNames);
  std::string why;
  if (controls.Save(kSystemIni, &why)) return true;
  Print(std::string("The controls were not saved: ") + (why.empty() ? "the file cannot be written" : why));
  return false;
}

void GameApp::OnInputEvent(const SDL_Event& event) {
  input.HandleEvent(event);
  if (!ui.visible) editor.HandleEvent(event);
}

void GameApp::OnMouseDown(int x, int y, int button) {
  if (editor.Editing() && !ui.visible) return;  // the panels' and the world's
  if (controlsPage.Waiting()) {
    controlsPage.Press(kMouseButtonCode + button);
    ShowControlRows();
  } else if (button == 0) {
    ui.MouseDown(x, y);
  }
}

void GameApp::OnMouseMove(int x, int y) { ui.MouseMoved(x, y); }

int GameApp::OnUiEvent(const UiEvent& event) {
  if (event.type == 0) {
    world.PlaySound(GameSound::kClick);
    const std::string& id = event.identifier;
    if (paths::EqualsIgnoreCase(id, "IDRESUME")) ui.ToggleMenu();
    const char* choices[] = {"IDFIRSTCHOICE", "IDSECONDCHOICE", "IDTHIRDCHOICE"};
    for (int i = 0; i < 3; ++i) {
      if (!paths::EqualsIgnoreCase(id, choices[i])) continue;
      if (Entity* e = world.FindNearest(world.GetAvatar().placement.position, kUseDistance))
        e->Act(i + 1, 0, 0, frameTime);
    }
    if (paths::EqualsIgnoreCase(id, "IDQUIT")) quitRequested = true;
    if (!OnSettingsButton(id)) OnControlsButton(id);
    return 0;
  }
  if (event.type != 1 || !paths::EqualsIgnoreCase(event.identifier, "IDCONSOLE")) return 0;

  RunConsoleLine(event.text, dynamic_cast<ConsoleWindow*>(event.sender));
  return 0;
}

void GameApp::FlyTestPath(float t) {
  constexpr float kHeight = 40;  // above the ground
  Vec3 limit = world.WalkLimit();
  if (limit.x < 0 || limit.z < 0) limit = {512, 0, 512};
  const float radius = 0.35f * std::min(limit.x, limit.z);
  const float angle = t * kTwoPi / 20;
  Placement eye;
  eye.position = {0.5f * limit.x + radius * std::sin(angle), 0,
                  0.5f * limit.z + radius * std::cos(angle)};
  eye.position.y =
      world.GroundHeight(eye.position.x, eye.position.z, true, nullptr, nullptr, nullptr) + kHeight;
  eye.yaw = angle + kTwoPi / 4;  // along the circle
  Camera& camera = world.GetCamera();
  camera.mode = Camera::kFollow;
  camera.distance = 0;
  camera.offset = {};
  camera.pitch = 0.2f;
  camera.LookAt(eye);
}

void GameApp::ApplySettings(bool withVsync) {
  mouseSensitivity = static_cast<float>(settings.Get(Setting::MouseSensitivity));
  world.GetCamera().fov = static_cast<float>(settings.Get(Setting::FieldOfView));
  music.SetVolume(settings.Get(Setting::MusicVolume));
  sound.SetVolume(settings.Get(Setting::EffectsVolume));
  if (withVsync) SetVsync(settings.Get(Setting::Vsync) != 0);
  SetInterfaceScaling(settings.Get(Setting::InterfaceScale) != 0);
  fonts.Rescale();
  ui.Relayout();
}

bool GameApp::OnSettingsButton(const std::string& id) {
  auto show = [this] {
    for (int i = 0; i < UiManager::kSettingRows; ++i)
      ui.SetSettingText(i, editedSettings.Text(kSettings[static_cast<size_t>(i)].setting));
  };
  if (paths::EqualsIgnoreCase(id, "IDSETTINGS")) {
    editedSettings = settings;
    show();
    ui.ShowSettings(true);
  } else if (paths::EqualsIgnoreCase(id, "IDSAVESETTINGS")) {
    settings = editedSettings;
    ApplySettings(true);
    Print(WriteGameSettings(settings)
              ? "Settings saved"
              : "Settings: cannot write ..\\system\\system.ini; they hold until the game ends");
    ui.ShowSettings(false);
  } else if (paths::EqualsIgnoreCase(id, "IDCLOSESETTINGS")) {
    ui.ShowSettings(false);
  } else if (paths::EqualsIgnoreCase(id, "IDCONTROLS")) {
    controlsPage.Open(controls);
    ShowControlRows();
    ui.ShowControls(true);
  } else {
    for (int i = 0; i < UiManager::kSettingRows; ++i) {
      if (!paths::EqualsIgnoreCase(id, "IDSETTING" + std::to_string(i))) continue;
      editedSettings.Step(kSettings[static_cast<size_t>(i)].setting);
      show();
      return true;
    }
    return false;
  }
  return true;
}

static_assert(ControlsPage::kRows == UiManager::kControlRows);

void GameApp::ShowControlRows() {
  for (int i = 0; i < ControlsPage::kRows; ++i) ui.SetControlText(i, controlsPage.RowText(i));
}

bool GameApp::OnControlsButton(const std::string& id) {
  if (paths::EqualsIgnoreCase(id, "IDSAVECONTROLS")) {
    controls = controlsPage.Edited();
    if (SaveControls()) Print("Controls saved");
    ui.ShowControls(false);
  } else if (paths::EqualsIgnoreCase(id, "IDCLOSECONTROLS")) {
    ui.ShowControls(false);
  } else {
    for (int i = 0; i < ControlsPage::kRows; ++i) {
      if (!paths::EqualsIgnoreCase(id, "IDCONTROL" + std::to_string(i))) continue;
      controlsPage.Click(i);
      ShowControlRows();
      return true;
    }
    return false;
  }
  return true;
}

bool GameApp::LoadLevel(const std::string& path) {
  LeaveEditor();
  if (world.Load(this, path, &meshes, &sound, &timer, &network)) {
    levelPath = path;
    return true;
  }
  // The world has said why on the console; the menu shows it, over no world.
  if (ui.GetMode() != UiManager::kModeMenu) ui.ToggleMenu();
  return false;
}

void GameApp::FollowPlayer() {
  Camera& camera = world.GetCamera();
  camera.distance = 15;
  camera.Follow(world.GetAvatar());
  camera.offset.y = 0.75f * world.GetAvatar().GetHeight();
  camera.mode = Camera::kFirstPerson;
}

bool GameApp::OpenEditor() {
  if (editor.IsOpen()) return true;
  if (!world.IsLoaded()) {
    Print("edit: no level is loaded");
    return false;
  }
  // The editor opens instead of the opening scene, which would give the
  // camera back as it ended: here it ends at once.
  if (Running(intro)) scripts.Kill(intro.slot);
  if (world.InMovieMode()) {
    world.SetMovieMode(false);
    FollowPlayer();
  }
  if (ui.GetMode() == UiManager::kModeMenu) ToggleMenu();
  return editor.Open(levelPath);
}

void GameApp::LeaveEditor() {
  if (!editor.IsOpen()) return;
  editor.Close();
  mouseLookActive = false;
  Print("Left the editor");
}

void GameApp::RestartBattle() {
  if (Running(battle)) scripts.Kill(battle.slot);
  ui.SetObjective("");
  battle = StartLevelScript("battle", kDefaultBattle);
}

void GameApp::AskToLeaveEditor() {
  if (!editor.Model().IsModified()) {
    LeaveEditor();
    return;
  }
  editor.Panels().asking = EditorPanels::Asking::Leave;
  Print("The level has unsaved changes: save or drop them in the editor's window");
}

bool GameApp::MayQuit() {
  // Closed again while asked, the window closes.
  if (!editor.Model().IsModified() || editor.Panels().asking == EditorPanels::Asking::Quit) return true;
  if (editor.Playing()) editor.StopPlay();
  editor.Panels().asking = EditorPanels::Asking::Quit;
  Print("The level has unsaved changes: save or drop them in the editor's window");
  return false;
}

void GameApp::OnEditorRequests(const PanelRequests& requests) {
  if (requests.quit) {
    quitRequested = true;
  } else if (requests.leave && requests.discard) {
    // The changes go: the level comes back as it was saved.
    if (LoadLevel(levelPath)) StartScripts();
    Print("Unsaved changes dropped");
  } else if (requests.leave) {
    LeaveEditor();
  } else if (requests.newLevel)
    CreateLevel(editor.Panels().newLevel);
}

bool GameApp::CreateLevel(const NewLevelSpec& spec) {
  std::string error;
  if (!WriteNewLevel(spec, error)) {
    editor.Panels().message = error;
    Print("edit: " + error);
    return false;
  }
  if (!LoadLevel(spec.mapPath)) return false;
  StartScripts();
  return OpenEditor();
}
