#include "app/game_script_functions.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "app/game_app.h"
#include "entities/avatar.h"
#include "input/clock.h"
#include "files/paths.h"

namespace {

constexpr double kDegreesToRadians = 0.017453293005625408;

GameApp& App(void* userData) { return *static_cast<GameApp*>(userData); }

// A call's arguments in source order, popped off the engine's stack. The
// compiler checks the count, so a missing one can only be blank.
class Args {
 public:
  Args(ScriptEngine& engine, int argCount, int wanted) : values(size_t(std::max(wanted, 0))) {
    for (int i = argCount - 1; i >= 0; --i) {
      ScriptValue v = engine.Pop();
      if (i < wanted) values[size_t(i)] = std::move(v);
    }
  }

  float Number(int i) { return static_cast<float>(values[size_t(i)].ToNumber()); }
  int Integer(int i) { return values[size_t(i)].ToInteger(); }
  std::string Text(int i) { return std::string(values[size_t(i)].ToText()); }
  float Radians(int i) {
    return static_cast<float>(values[size_t(i)].ToNumber() * kDegreesToRadians);
  }

 private:
  std::vector<ScriptValue> values;
};

bool Blank(ScriptEngine& engine) {
  engine.Push(ScriptValue());
  return true;
}

// The first placed entity of that name, ignoring letter case; null when none.
Entity* Named(GameApp& app, std::string_view name) {
  int slot = app.world.FindByName(name);
  return slot >= 0 ? app.world.Placed(slot) : nullptr;
}

// --- Movie mode, weather, screen and music ---

bool MovieMode(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 1);
  App(u).world.SetMovieMode(a.Number(0) != 0);
  return Blank(e);
}

bool SetMovieText(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 1);
  App(u).world.SetMovieText(a.Text(0));
  return Blank(e);
}

bool SetMovieTitle(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 1);
  App(u).world.SetMovieTitle(a.Text(0));
  return Blank(e);
}

bool SetWeather(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 1);
  GameApp& app = App(u);
  app.world.BeginWeatherTransition(app.HasDevice() ? &app : nullptr, a.Text(0));
  return Blank(e);
}

// The world is drawn every frame regardless; kept so that scripts still compile.
bool DrawWorld(ScriptEngine& e, int n, void*) {
  Args a(e, n, 1);
  return Blank(e);
}

bool GetTime(ScriptEngine& e, int n, void*) {
  Args a(e, n, 0);
  e.Push(ScriptValue::FromNumber(TimeMs()));
  return true;
}

bool ClearScreen(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 0);
  GameApp& app = App(u);
  app.SetClearColor(0, 0, 0);
  app.Clear();
  app.BeginScene();
  return Blank(e);
}

bool UpdateScreen(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 0);
  GameApp& app = App(u);
  app.EndScene();
  app.Present(true);
  return Blank(e);
}

bool PlayMusic(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 1);
  App(u).music.Play(a.Text(0));
  return Blank(e);
}

bool PauseMusic(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 0);
  App(u).music.Pause();
  return Blank(e);
}

// file, (unused), opacity. Centred images taller than the screen are drawn at half size.
bool DrawImage(ScriptEngine& e, int n, void* u, bool fullScreen) {
  Args a(e, n, 3);
  GameApp& app = App(u);
  if (!app.HasDevice()) return Blank(e);
  TextureCache& textures = app.Textures();
  int slot = textures.FindOrLoad(a.Text(0));
  const TextureEntry* texture = textures.Get(slot);
  int opacity = std::clamp(a.Integer(2), 0, 255);
  if (!texture) return Blank(e);

  const int sw = app.DisplayWidth(), sh = app.DisplayHeight();
  int left = 0, top = 0, right = sw, bottom = sh;
  if (!fullScreen) {
    const int cx = sw / 2, cy = sh / 2;
    int halfW = texture->width / 2, halfH = texture->height / 2;
    if (cy + halfH > sh) {
      halfW = texture->width / 4;
      halfH = texture->height / 4;
    }
    left = cx - halfW;
    top = cy - halfH;
    right = cx + halfW;
    bottom = cy + halfH;
  }

  textures.ApplyBlendMode(0, false);
  RenderBackend& b = app.Backend();
  b.SetRenderState(RenderState::AlphaBlendEnable, 1);
  b.SetRenderState(RenderState::FogEnable, 0);
  b.SetTextureStageState(0, StageState::ColorOp, uint32_t(TextureOp::Modulate));
  b.SetTextureStageState(0, StageState::ColorArg1, uint32_t(TextureArg::Texture));
  b.SetTextureStageState(0, StageState::ColorArg2, uint32_t(TextureArg::Diffuse));
  // The opacity travels in the vertex colour's alpha: without this it would
  // depend on whatever was drawn before.
  b.SetTextureStageState(0, StageState::AlphaOp, uint32_t(TextureOp::Modulate));
  b.SetTextureStageState(0, StageState::AlphaArg1, uint32_t(TextureArg::Texture));
  b.SetTextureStageState(0, StageState::AlphaArg2, uint32_t(TextureArg::Diffuse));
  b.SetTextureStageState(1, StageState::ColorOp, uint32_t(TextureOp::Disable));
  app.DrawScreenRect(left, top, right, bottom, slot, true, opacity);
  return Blank(e);
}

bool DrawImageCentered(ScriptEngine& e, int n, void* u) { return DrawImage(e, n, u, false); }
bool DrawImageFullscreen(ScriptEngine& e, int n, void* u) { return DrawImage(e, n, u, true); }

// --- Camera: every setter takes the camera out of the player's hands ---

Camera& FreeCamera(void* u) {
  Camera& camera = App(u).world.GetCamera();
  camera.mode = Camera::kFree;
  return camera;
}

bool SaveCamera(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 0);
  App(u).world.SaveCamera();
  return Blank(e);
}

bool RestoreCamera(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 0);
  App(u).world.RestoreCamera();
  return Blank(e);
}

bool SetCameraTarget(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 1);
  GameApp& app = App(u);
  const std::string name = a.Text(0);
  if (paths::EqualsIgnoreCase(name, "player")) FreeCamera(u).Follow(app.world.GetAvatar());
  if (Entity* entity = Named(app, name)) FreeCamera(u).Follow(*entity);
  return Blank(e);
}

bool SetCameraRotation(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 3);
  Camera& camera = FreeCamera(u);
  camera.yaw = a.Radians(0);
  camera.pitch = a.Radians(1);
  camera.roll = a.Radians(2);
  return Blank(e);
}

bool RotationDrift(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 3);
  FreeCamera(u).rotationDrift = {a.Radians(0), a.Radians(1), a.Radians(2)};
  return Blank(e);
}

bool ZoomDrift(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 1);
  FreeCamera(u).zoomDrift = a.Number(0);
  return Blank(e);
}

bool SetCameraZoom(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 1);
  FreeCamera(u).distance = a.Number(0);
  return Blank(e);
}

bool OffsetDrift(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 3);
  FreeCamera(u).offsetDrift = {a.Number(0), a.Number(1), a.Number(2)};
  return Blank(e);
}

bool SetCameraOffset(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 3);
  FreeCamera(u).offset = {a.Number(0), a.Number(1), a.Number(2)};
  return Blank(e);
}

bool SetCameraFov(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 1);
  FreeCamera(u).fov = a.Number(0);
  return Blank(e);
}

bool SetCameraFovDrift(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 1);
  FreeCamera(u).fovDrift = a.Number(0);
  return Blank(e);
}

// --- Named entities ---

bool ActivateEntityFunction(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 2);
  if (Entity* entity = Named(App(u), a.Text(0))) entity->Act(a.Integer(1), 0, 0, 0);
  return Blank(e);
}

bool SetEntityRotation(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 4);
  if (Entity* entity = Named(App(u), a.Text(0))) {
    entity->placement.yaw = a.Radians(1);
    entity->placement.pitch = a.Radians(2);
    entity->placement.roll = a.Radians(3);
  }
  return Blank(e);
}

bool SetEntityHealth(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 2);
  if (Entity* entity = Named(App(u), a.Text(0))) entity->health = a.Number(1);
  return Blank(e);
}

bool GetEntityHealth(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 1);
  Entity* entity = Named(App(u), a.Text(0));
  e.Push(entity ? ScriptValue::FromNumber(entity->health) : ScriptValue());
  return true;
}

bool SetEntityItem(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 2);
  if (Entity* entity = Named(App(u), a.Text(0))) entity->SelectChild(a.Integer(1));
  return Blank(e);
}

bool ChangeEntityState(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 2);
  if (Entity* entity = Named(App(u), a.Text(0))) entity->PlayAnimation(a.Text(1));
  return Blank(e);
}

bool GetPlayerDistance(ScriptEngine& e, int n, void* u) {
  Args a(e, n, 1);
  GameApp& app = App(u);
  Entity* entity = Named(app, a.Text(0));
  double distance = -1;
  if (entity) distance = app.world.DistanceToAvatar(entity->placement.position);
  e.Push(ScriptValue::FromNumber(distance));
  return true;
}

}  // namespace

std::vector<ScriptFunctionRegistration> GameScriptFunctions(GameApp& app) {
  // In the order of kGameScriptSignatures.
  static constexpr NativeFunction kFunctions[] = {
      MovieMode,         SetMovieText,      SetMovieTitle,          SetWeather,
      DrawWorld,         GetTime,           ClearScreen,            UpdateScreen,
      PlayMusic,         PauseMusic,        DrawImageCentered,      DrawImageFullscreen,
      SaveCamera,        RestoreCamera,     SetCameraTarget,        SetCameraRotation,
      RotationDrift,     ZoomDrift,         SetCameraZoom,          OffsetDrift,
      SetCameraOffset,   SetCameraFov,      SetCameraFovDrift,      ActivateEntityFunction,
      SetEntityRotation, SetEntityHealth,   GetEntityHealth,        SetEntityItem,
      ChangeEntityState, GetPlayerDistance,
  };
  static_assert(std::size(kFunctions) == std::size(kGameScriptSignatures));
  std::vector<ScriptFunctionRegistration> list;
  for (size_t i = 0; i < std::size(kFunctions); ++i) {
    const GameScriptSignature& s = kGameScriptSignatures[i];
    list.push_back({s.name, kFunctions[i], s.paramCount, ParamCheck::Exactly, &app});
  }
  return list;
}
