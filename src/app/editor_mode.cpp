/*
 * Runs the level editor inside the live world: a fly camera, panels, and tools that turn pointer
 * movement into edits of the model. Each Frame draws the panels, moves the eye, sets the camera
 * and then handles the pointer, which leaves the surface point under it in pointed for
 * DrawWorldMarks. Playing from the editor suspends this until StopPlay restores the level. Open
 * keeps a copy of the player's camera, which play and Close put back.
 */
#include "app/editor_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/editor_view.h"
#include "entities/avatar.h"
#include "input/input_device.h"
#include "render/graphics_device.h"
#include "world/world.h"

namespace {

// PC scan codes of the editor's keys.
constexpr int kKey1 = 0x02, kKey2 = 0x03, kKey3 = 0x04, kKey4 = 0x05;
constexpr int kKeyQ = 0x10, kKeyE = 0x12, kKeyS = 0x1F, kKeyY = 0x15, kKeyZ = 0x2C;
constexpr int kLeftCtrl = 0x1D, kRightCtrl = 0x9D;

constexpr float kFlySpeed = 160;   // units a second
constexpr float kFastFly = 4;      // with Shift
constexpr float kLookRate = 0.005f;  // radians a pixel
constexpr float kMaxPitch = 1.55f;
constexpr int kTurnStep = 15;      // degrees a key press or wheel notch
// The editor opens above and behind the player, looking down on him.
constexpr float kOpenHeight = 120, kOpenBack = 120, kOpenPitch = 0.6f;
// How near the pointer must come to an object to pick it.
constexpr float kPickDistance = 24;
constexpr float kSelectedRing = 8;
// Pixels the pointer may wander while clicking before the click is a drag.
constexpr float kDeadZone = 4;
constexpr PackedColor kBrushColour = 0xe0ffd040;
constexpr PackedColor kWaterBrushColour = 0xe040c0ff;
constexpr PackedColor kSelectedColour = 0xe040ff40;
constexpr PackedColor kDropColour = 0xa0ffffff;

}  // namespace

EditorMode::EditorMode(World& world, GraphicsDevice& device, InputDevice& input,
                       std::function<void(std::string_view)> print)
    : world(world), device(device), input(input), print(std::move(print)), model(world, &device) {}

EditorMode::~EditorMode() { Close(); }

bool EditorMode::Open(const std::string& mapPath) {
  std::string error;
  if (!model.Open(mapPath, error)) {
    Say("edit: " + error);
    return false;
  }
  // Must be copied before SetCamera below overwrites the world's camera.
  playerCamera = world.GetCamera();
  playing = false;
  gui.Open(device.HasDevice() && device.Renderer() == RendererKind::OpenGl);
  panels.Reset();
  // Above and behind the player, looking the way he does.
  const Avatar& avatar = world.GetAvatar();
  yaw = avatar.placement.yaw;
  pitch = kOpenPitch;
  const Vec3 p = avatar.placement.position;
  // With yaw 0 and the player at the origin the eye starts at (0, 120, -120).
  eye = {p.x - kOpenBack * std::sin(yaw), p.y + kOpenHeight, p.z - kOpenBack * std::cos(yaw)};
  worldDrag = leftWasDown = moving = false;
  input.SetRelativeMotion(false);
  SetCamera();
  Say("Editing " + mapPath + "; Escape leaves the editor");
  return true;
}

// Does nothing when the editor is not open, so the destructor can call it after an explicit close.
// Play and any open stroke end while the model is still open. The player's camera goes back last,
// because StopPlay sets the editor's own view.
void EditorMode::Close() {
  if (!IsOpen()) return;
  if (playing) StopPlay();
  if (model.InStroke()) model.EndStroke();
  model.Close();
  gui.Close();
  world.GetCamera() = playerCamera;
  pointed.reset();
}

void EditorMode::HandleEvent(const SDL_Event& event) {
  if (Editing()) gui.HandleEvent(event);
}

// Returns true when the editor has used the key, false to leave it to the caller. With Ctrl held
// every key counts as used, so Ctrl+1 does not switch tools.
bool EditorMode::OnKey(int code) {
  if (gui.WantsKeyboard()) return true;  // typed into a panel's text box
  const bool ctrl = input.IsKeyDown(kLeftCtrl) || input.IsKeyDown(kRightCtrl);
  if (ctrl) {
    if (code == kKeyZ) model.Undo();
    else if (code == kKeyY) model.Redo();
    else if (code == kKeyS) Save();
    return true;
  }
  switch (code) {
    case kKey1: panels.tool = EditorTool::Ground; break;
    case kKey2: panels.tool = EditorTool::Water; break;
    case kKey3: panels.tool = EditorTool::Place; break;
    case kKey4: panels.tool = EditorTool::Select; break;
    case kKeyQ: TurnSelected(-kTurnStep); break;
    case kKeyE: TurnSelected(kTurnStep); break;
    case scan::kDelete:
      if (model.Remove(panels.selected)) panels.selected = -1;
      break;
    case kPlayKey: StartPlay(); break;
    default: return false;
  }
  return true;
}

void EditorMode::TurnSelected(int degrees) {
  // The model keeps headings within a turn.
  if (const EditorObject* o = model.FindObject(panels.selected)) model.Turn(o->id, o->heading + degrees);
}

// The order matters: the camera is set after flying and before the pointer, whose ray is built
// from the camera's view matrix. Play starts last, after the frame's edits. The requests go back
// to the caller, which has to act on leave, new level and quit.
PanelRequests EditorMode::Frame(float dt) {
  if (!Editing()) return {};
  gui.BeginFrame(device.DisplayWidth(), device.DisplayHeight(), dt);
  PanelRequests r = DrawEditorPanels(model, panels, kPlayKeyName);
  gui.EndFrame();
  // A leave or a new level waits for its save, and stays when that fails.
  if (r.save && !Save()) r.leave = r.newLevel = r.quit = false;
  if (r.bake) {
    model.BakeLightmap();
    Say("Lightmap baked");
  }
  FlyFrame(dt);
  SetCamera();
  PointerFrame(dt);
  if (r.play) StartPlay();
  return r;
}

void EditorMode::FlyFrame(float dt) {
  const float mx = gui.MouseX(), my = gui.MouseY();
  if (input.IsButtonDown(1) && !gui.WantsMouse()) {
    // Dragging 100 pixels turns the view by 0.5 radians.
    yaw += kLookRate * (mx - lastMouseX);
    pitch = std::clamp(pitch + kLookRate * (my - lastMouseY), -kMaxPitch, kMaxPitch);
  }
  // Updated even when the button is up, so that the view does not jump by the distance travelled
  // before the next press.
  lastMouseX = mx;
  lastMouseY = my;
  if (gui.WantsKeyboard()) return;
  // A step of 0.05 seconds moves 8 units, or 32 with Shift.
  float speed = kFlySpeed * dt;
  if (input.IsKeyDown(scan::kLeftShift) || input.IsKeyDown(scan::kRightShift)) speed *= kFastFly;
  // Both directions are level whatever the pitch, so only Page Up and Page Down change the height.
  const Vec3 forward{std::sin(yaw), 0, std::cos(yaw)}, right{std::cos(yaw), 0, -std::sin(yaw)};
  if (input.IsKeyDown(scan::kW) || input.IsKeyDown(scan::kUp)) eye += speed * forward;
  if (input.IsKeyDown(scan::kS) || input.IsKeyDown(scan::kDown)) eye -= speed * forward;
  if (input.IsKeyDown(scan::kD) || input.IsKeyDown(scan::kRight)) eye += speed * right;
  if (input.IsKeyDown(scan::kA) || input.IsKeyDown(scan::kLeft)) eye -= speed * right;
  if (input.IsKeyDown(scan::kPageUp)) eye.y += speed;
  if (input.IsKeyDown(scan::kPageDown)) eye.y -= speed;
}

// Writes the whole view from eye, yaw and pitch. Zero distance and offset put the camera at the
// eye itself, and the cleared drifts keep earlier camera motion from moving it.
void EditorMode::SetCamera() {
  Camera& camera = world.GetCamera();
  Placement at;
  at.position = eye;
  camera.LookAt(at);
  camera.mode = Camera::kFree;
  camera.distance = 0;
  camera.offset = {};
  camera.eyeBob = 0;
  camera.yaw = yaw;
  camera.pitch = pitch;
  camera.roll = 0;
  camera.rotationDrift = camera.offsetDrift = {};
  camera.zoomDrift = camera.fovDrift = 0;
}

// Finds the surface point under the pointer, then feeds the left button to the current tool. Over
// a panel pointed stays empty, so nothing is edited there.
void EditorMode::PointerFrame(float dt) {
  const Terrain& terrain = world.GetTerrain();
  pointed.reset();
  if (!gui.WantsMouse()) {
    const Ray ray = ScreenRay(world.GetCamera().ViewMatrix(0),
                              device.Backend().GetTransform(TransformType::Projection), gui.MouseX(),
                              gui.MouseY(), device.DisplayWidth(), device.DisplayHeight());
    // Twice the longer side of the map in world units: 100 by 50 with a spacing of 8 gives 1600.
    const float reach = 2.0f * float(std::max(terrain.MapWidth(), terrain.MapHeight()) *
                                     terrain.Spacing());
    pointed = PickSurface(terrain, ray, reach, WaterTool());
  }
  const bool down = input.IsButtonDown(0);
  const bool pressed = down && !leftWasDown;
  leftWasDown = down;
  // Decided once, at the press: a drag begun on a panel never edits the world, even after the
  // pointer leaves the panel.
  if (pressed) worldDrag = !gui.WantsMouse();
  const bool released = !down && worldDrag;

  if (const float wheel = gui.TakeWheel(); wheel != 0)
    TurnSelected(static_cast<int>(wheel) * kTurnStep);

  switch (panels.tool) {
    case EditorTool::Ground:
    case EditorTool::Water:
      if (worldDrag && down && pointed) {
        // The stroke begins on the first frame that hits the surface, with a copy of the panel's
        // brush set to the tool's layer. Later frames add to the same stroke until the button is
        // up, wherever the pointer is by then.
        if (!model.InStroke()) {
          Brush brush = panels.brush;
          brush.layer = WaterTool() ? TerrainLayer::Water : TerrainLayer::Ground;
          model.BeginStroke(brush);
        }
        model.ApplyStroke(pointed->x, pointed->z, dt);
      }
      if (!down && model.InStroke()) model.EndStroke();
      break;
    case EditorTool::Place:
      // Acts on the press alone, so holding the button places a single object, which then becomes
      // the selection.
      if (pressed && worldDrag && pointed) {
        std::string error;
        const int id = model.Place(panels.placeType, pointed->x, pointed->z, 0, "", error);
        if (id < 0) {
          panels.message = error;
          Say("edit: " + error);
        } else {
          panels.selected = id;
          const EditorObject* o = model.FindObject(id);
          char line[320];
          std::snprintf(line, sizeof line, "Placed %s at %.1f %.1f", panels.placeType.c_str(),
                        o ? double(o->position.x) : 0.0, o ? double(o->position.z) : 0.0);
          panels.message = line;
          Say(line);
        }
      }
      break;
    case EditorTool::Select:
      if (pressed && worldDrag) {
        pressX = gui.MouseX();
        pressY = gui.MouseY();
        moving = false;
        panels.selected = pointed ? model.ObjectNear(*pointed, kPickDistance) : -1;
        // Without a surface point the selection is -1 and no object is found, so pointed is not
        // read while empty. The grab offset keeps the object from jumping to the pointer: object
        // at x 100, pressed at 97, gives 3, and letting go at 150 moves it to 153.
        if (const EditorObject* o = model.FindObject(panels.selected))
          grab = {o->position.x - pointed->x, 0, o->position.z - pointed->z};
      }
      // A click only selects; a drag past the dead zone carries the object
      // by the pointer's travel, held where it was grabbed.
      if (worldDrag && down && std::hypot(gui.MouseX() - pressX, gui.MouseY() - pressY) > kDeadZone)
        moving = true;
      // Let go: the object moves there, one step to undo.
      if (released && moving && pointed && model.FindObject(panels.selected))
        model.Move(panels.selected, pointed->x + grab.x, pointed->z + grab.z);
      break;
  }
  // Cleared only after the switch, because the Select tool still needs moving on the frame of the
  // release.
  if (released) worldDrag = moving = false;
}

void EditorMode::DrawWorldMarks() {
  if (!Editing()) return;
  const Terrain& terrain = world.GetTerrain();
  if (const EditorObject* o = model.FindObject(panels.selected))
    DrawSurfaceRing(device, terrain, o->position.x, o->position.z, kSelectedRing, kSelectedColour, false);
  if (!pointed) return;
  switch (panels.tool) {
    case EditorTool::Ground:
    case EditorTool::Water:
      DrawSurfaceRing(device, terrain, pointed->x, pointed->z, panels.brush.radius,
                      WaterTool() ? kWaterBrushColour : kBrushColour, WaterTool());
      break;
    case EditorTool::Place:
      DrawSurfaceRing(device, terrain, pointed->x, pointed->z, kSelectedRing, kDropColour, false);
      break;
    case EditorTool::Select:
      if (worldDrag && moving && model.FindObject(panels.selected)) {
        // The object itself stays put during the drag; this ring shows where it would land, kept
        // within the map.
        const Vec3 drop = model.ClampToMap(pointed->x + grab.x, pointed->z + grab.z);
        DrawSurfaceRing(device, terrain, drop.x, drop.z, kSelectedRing, kDropColour, false);
      }
      break;
  }
}

void EditorMode::DrawPanels() {
  if (Editing()) gui.Draw();
}

// Reports the outcome both in the panel and through Say. Frame relies on the result to hold back
// leaving when the save failed.
bool EditorMode::Save() {
  std::string error;
  if (model.Save(error)) {
    panels.message = "Saved " + model.MapPath();
    Say(panels.message);
    return true;
  }
  panels.message = "Not saved: " + error;
  Say("edit: " + panels.message);
  return false;
}

// Puts the player on the ground below the editor's eye, facing the same way. With again set during
// play, the level is first restored and play then starts over; without it, a call during play
// changes nothing.
void EditorMode::StartPlay(bool again) {
  if (again && playing) {
    playing = false;
    model.RestoreAfterPlay();
  }
  if (!Editing()) return;
  // An unfinished stroke is closed first, so that play does not start in the middle of an edit.
  if (model.InStroke()) model.EndStroke();
  Avatar& avatar = world.GetAvatar();
  const Vec3 ground = model.ClampToMap(eye.x, eye.z);
  avatar.placement.position = ground;
  avatar.placement.yaw = yaw;
  avatar.placement.pitch = 0;
  avatar.SetVelocity(0, 0, 0);
  avatar.smoothed = {};
  avatar.UpdateBounds();
  // The player's camera returns before Follow, which replaces the free-flying settings SetCamera
  // made.
  world.GetCamera() = playerCamera;
  world.GetCamera().Follow(avatar);
  world.GetCamera().mode = Camera::kFirstPerson;
  // Set before the callback, so that whatever onPlay runs already finds the editor in play.
  playing = true;
  if (onPlay) onPlay();
  Say(std::string("Playing from here; ") + kPlayKeyName + " or Escape goes back to the editor");
}

// Restores the level and the editor's view. StartPlay leaves eye, yaw and pitch alone, so the view
// is the one play began from. The drag flags are cleared so no earlier drag carries on.
void EditorMode::StopPlay() {
  if (!playing) return;
  playing = false;
  // A closing scene the level's script began ends with the play.
  world.SetMovieMode(false);
  model.RestoreAfterPlay();
  worldDrag = leftWasDown = moving = false;
  input.SetRelativeMotion(false);
  SetCamera();
  Say("Back in the editor");
}
