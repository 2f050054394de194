#include "app/game_script_functions.h"

#include <algorithm>
#include <string>

#include "audio/sound.h"
#include "entities/avatar.h"
#include "entities/enemy.h"
#include "files/ini_file.h"
#include "files/paths.h"
#include "input/clock.h"
#include "render/graphics_device.h"
#include "script/game_function_list.h"
#include "ui/ui_manager.h"
#include "world/world.h"

namespace {

constexpr double kDegreesToRadians = 0.017453293005625408;

// A call's arguments in source order, popped off the engine's stack. The
// compiler checks the count against the list, so every index the function
// reads is there; one that is not would read as blank.
class Args {
 public:
  Args(ScriptEngine& engine, int argCount) : values(size_t(std::max(argCount, 0))) {
    for (size_t i = values.size(); i-- > 0;) values[i] = engine.Pop();
  }

  float Number(int i) const { return static_cast<float>(At(i).ToNumber()); }
  int Integer(int i) const { return At(i).ToInteger(); }
  std::string Text(int i) const { return std::string(At(i).ToText()); }
  float Radians(int i) const { return static_cast<float>(At(i).ToNumber() * kDegreesToRadians); }

 private:
  // A copy: reading a value works out (and keeps) its number or text.
  ScriptValue At(int i) const {
    return size_t(i) < values.size() ? values[size_t(i)] : ScriptValue();
  }

  std::vector<ScriptValue> values;
};

// A game function takes its arguments and gives its one result; most give blank.
using GameFunction = ScriptValue (*)(GameScriptContext& game, const Args& args);

// The engine's calling convention around a game function.
template <GameFunction function>
bool Native(ScriptEngine& engine, int argCount, void* game) {
  const Args args(engine, argCount);
  engine.Push(function(*static_cast<GameScriptContext*>(game), args));
  return true;
}

// The first placed entity of that name, ignoring letter case; null when none.
Entity* Named(GameScriptContext& game, std::string_view name) {
  int slot = game.world.FindByName(name);
  return slot >= 0 ? game.world.Placed(slot) : nullptr;
}

// --- Movie mode, weather, screen and music ---

ScriptValue MovieMode(GameScriptContext& game, const Args& a) {
  game.world.SetMovieMode(a.Number(0) != 0);
  return {};
}

ScriptValue SetMovieText(GameScriptContext& game, const Args& a) {
  game.world.SetMovieText(a.Text(0));
  return {};
}

ScriptValue SetMovieTitle(GameScriptContext& game, const Args& a) {
  game.world.SetMovieTitle(a.Text(0));
  return {};
}

ScriptValue SetWeather(GameScriptContext& game, const Args& a) {
  game.world.BeginWeatherTransition(game.device.HasDevice() ? &game.device : nullptr, a.Text(0));
  return {};
}

// The world is drawn every frame regardless; kept so that scripts still compile.
ScriptValue DrawWorld(GameScriptContext&, const Args&) { return {}; }

// The clock that Sleep waits by, so that a scene's timing and its sleeps agree.
ScriptValue GetTime(GameScriptContext& game, const Args&) {
  return ScriptValue::FromNumber(game.timer.Milliseconds());
}

ScriptValue ClearScreen(GameScriptContext& game, const Args&) {
  game.device.SetClearColor(0, 0, 0);
  game.device.Clear();
  game.device.BeginScene();
  return {};
}

ScriptValue UpdateScreen(GameScriptContext& game, const Args&) {
  game.device.EndScene();
  game.device.Present(true);
  return {};
}

ScriptValue PlayMusic(GameScriptContext& game, const Args& a) {
  game.music.Play(a.Text(0));
  return {};
}

ScriptValue PauseMusic(GameScriptContext& game, const Args&) {
  game.music.Pause();
  return {};
}

// file, (unused), opacity. Centred images taller than the screen are drawn at half size.
ScriptValue DrawImage(GraphicsDevice& device, const Args& a, bool fullScreen) {
  if (!device.HasDevice()) return {};
  TextureCache& textures = device.Textures();
  int slot = textures.FindOrLoad(a.Text(0));
  const TextureEntry* texture = textures.Get(slot);
  int opacity = std::clamp(a.Integer(2), 0, 255);
  if (!texture) return {};

  const int sw = device.DisplayWidth(), sh = device.DisplayHeight();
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
  RenderBackend& b = device.Backend();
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
  device.DrawScreenRect(left, top, right, bottom, slot, true, opacity);
  return {};
}

ScriptValue DrawImageCentered(GameScriptContext& game, const Args& a) {
  return DrawImage(game.device, a, false);
}
ScriptValue DrawImageFullscreen(GameScriptContext& game, const Args& a) {
  return DrawImage(game.device, a, true);
}

// --- Camera: every setter takes the camera out of the player's hands ---

Camera& FreeCamera(GameScriptContext& game) {
  Camera& camera = game.world.GetCamera();
  camera.mode = Camera::kFree;
  return camera;
}

ScriptValue SaveCamera(GameScriptContext& game, const Args&) {
  game.world.SaveCamera();
  return {};
}

ScriptValue RestoreCamera(GameScriptContext& game, const Args&) {
  game.world.RestoreCamera();
  return {};
}

ScriptValue SetCameraTarget(GameScriptContext& game, const Args& a) {
  const std::string name = a.Text(0);
  if (paths::EqualsIgnoreCase(name, "player")) FreeCamera(game).Follow(game.world.GetAvatar());
  if (Entity* entity = Named(game, name)) FreeCamera(game).Follow(*entity);
  return {};
}

ScriptValue SetCameraRotation(GameScriptContext& game, const Args& a) {
  Camera& camera = FreeCamera(game);
  camera.yaw = a.Radians(0);
  camera.pitch = a.Radians(1);
  camera.roll = a.Radians(2);
  return {};
}

ScriptValue RotationDrift(GameScriptContext& game, const Args& a) {
  FreeCamera(game).rotationDrift = {a.Radians(0), a.Radians(1), a.Radians(2)};
  return {};
}

ScriptValue ZoomDrift(GameScriptContext& game, const Args& a) {
  FreeCamera(game).zoomDrift = a.Number(0);
  return {};
}

ScriptValue SetCameraZoom(GameScriptContext& game, const Args& a) {
  FreeCamera(game).distance = a.Number(0);
  return {};
}

ScriptValue OffsetDrift(GameScriptContext& game, const Args& a) {
  FreeCamera(game).offsetDrift = {a.Number(0), a.Number(1), a.Number(2)};
  return {};
}

ScriptValue SetCameraOffset(GameScriptContext& game, const Args& a) {
  FreeCamera(game).offset = {a.Number(0), a.Number(1), a.Number(2)};
  return {};
}

ScriptValue SetCameraFOV(GameScriptContext& game, const Args& a) {
  FreeCamera(game).fov = a.Number(0);
  return {};
}

ScriptValue SetCameraFOVDrift(GameScriptContext& game, const Args& a) {
  FreeCamera(game).fovDrift = a.Number(0);
  return {};
}

// --- Named entities ---

ScriptValue ActivateEntityFunction(GameScriptContext& game, const Args& a) {
  if (Entity* entity = Named(game, a.Text(0))) entity->Act(a.Integer(1), 0, 0, 0);
  return {};
}

ScriptValue SetEntityRotation(GameScriptContext& game, const Args& a) {
  if (Entity* entity = Named(game, a.Text(0))) {
    entity->placement.yaw = a.Radians(1);
    entity->placement.pitch = a.Radians(2);
    entity->placement.roll = a.Radians(3);
  }
  return {};
}

ScriptValue SetEntityHealth(GameScriptContext& game, const Args& a) {
  if (Entity* entity = Named(game, a.Text(0))) entity->health = a.Number(1);
  return {};
}

ScriptValue GetEntityHealth(GameScriptContext& game, const Args& a) {
  Entity* entity = Named(game, a.Text(0));
  return entity ? ScriptValue::FromNumber(entity->health) : ScriptValue();
}

ScriptValue SetEntityItem(GameScriptContext& game, const Args& a) {
  if (Entity* entity = Named(game, a.Text(0))) entity->SelectChild(a.Integer(1));
  return {};
}

ScriptValue ChangeEntityState(GameScriptContext& game, const Args& a) {
  if (Entity* entity = Named(game, a.Text(0))) entity->PlayAnimation(a.Text(1));
  return {};
}

ScriptValue GetPlayerDistance(GameScriptContext& game, const Args& a) {
  Entity* entity = Named(game, a.Text(0));
  double distance = -1;
  if (entity) distance = game.world.DistanceToAvatar(entity->placement.position);
  return ScriptValue::FromNumber(distance);
}

// --- The campaign ---

ScriptValue SetObjective(GameScriptContext& game, const Args& a) {
  game.ui.SetObjective(a.Text(0));
  return {};
}

// Enemies of the level still standing.
ScriptValue CountEnemies(GameScriptContext& game, const Args&) {
  int count = 0;
  for (int i = 0; i < World::kPlacedSlots; ++i)
    if (const auto* enemy = dynamic_cast<const Enemy*>(game.world.Placed(i)); enemy && enemy->health > 0)
      ++count;
  return ScriptValue::FromNumber(count);
}

// Things of that label ("a glowing crystal", ignoring case) still lying in the
// level for the player to pick up.
ScriptValue CountItems(GameScriptContext& game, const Args& a) {
  const std::string label = a.Text(0);
  int count = 0;
  for (int i = 0; i < World::kPlacedSlots; ++i) {
    const Entity* e = game.world.Placed(i);
    if (e && e->collectible && !e->Holder() && paths::EqualsIgnoreCase(e->label, label)) ++count;
  }
  return ScriptValue::FromNumber(count);
}

// The level is loaded when the frame is over, not under the running script:
// loading stops the level's scripts, this one among them. A file that is no
// level is refused at once, and the game plays on where it is.
ScriptValue LoadLevel(GameScriptContext& game, const Args& a) {
  const std::string path = a.Text(0);
  if (!IniFile::Found(IniFile::ReadString(path, "map", "heightmap"))) {
    game.world.Print("LoadLevel: \"" + path + "\" is no level (it names no [map] heightmap)");
    return ScriptValue::FromNumber(0);
  }
  game.levelRequest = path;
  return ScriptValue::FromNumber(1);
}

ScriptValue ShowEndScreen(GameScriptContext& game, const Args& a) {
  game.endScreen = a.Text(0);
  return {};
}

}  // namespace

std::vector<ScriptFunctionRegistration> GameScriptFunctions(GameScriptContext& game) {
  // Each row binds the function of its own name.
#define GAME_FUNCTION(name, paramCount) \
  {#name, Native<name>, paramCount, ParamCheck::Exactly, &game},
  return {GAME_SCRIPT_FUNCTIONS(GAME_FUNCTION)};
#undef GAME_FUNCTION
}
