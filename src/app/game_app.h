// The application object: the graphics device extended by every subsystem. It
// runs the start-up sequence with its on-screen log, the per-frame steps the
// frame loop calls, and the dispatch of keys, clicks and console commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/character_scripts.h"
#include "entities/animated_model.h"
#include "entities/mesh_manager.h"
#include "input/clock.h"
#include "render/graphics_device.h"
#include "input/input_device.h"
#include "net/chat_client.h"
#include "net/net_client.h"
#include "audio/sound.h"
#include "script/script_manager.h"
#include "ui/font_table.h"
#include "ui/ui_manager.h"
#include "world/world.h"

struct SDL_Window;

class GameApp : public GraphicsDevice {
 public:
  // Frames never step the world by more than this (one ninth of a second).
  static constexpr float kMaxFrameTime = 0.11111111f;

  GameApp();
  ~GameApp() override;

  // The start-up sequence; false when the graphics device cannot be created
  // (the player has been told). window is null for the Null renderer.
  bool Start(SDL_Window* window, bool fullScreen);
  bool InitSubsystems(SDL_Window* window);
  void RestoreRenderState();
  void StartScripts();
  void Log(std::string_view text);
  void ShowStartupLog();

  // The per-frame steps, in the order the frame loop calls them.
  void PollNetwork();
  void AdvanceClock();
  void ApplyControls();
  void StepWorld();
  void Render();

  // Keys (Windows virtual-key numbers), typed characters and left clicks.
  void OnKeyDown(int key);
  void OnChar(int character, int keyData);
  void OnMouseDown(int x, int y);
  int OnUiEvent(const UiEvent& event);
  // Loads the world; when it cannot, the menu opens over the console with the
  // reason.
  bool LoadLevel(const std::string& path);
  // A console line that is no built-in command: "..\scripts\" + line + ".shil".
  void RunScriptCommand(std::string_view line, ConsoleWindow* console);
  // Prints on the console (and standard output).
  void Print(std::string_view text);

  // Set by the quit commands; the frame loop ends after the current pass.
  bool QuitRequested() const { return quitRequested; }

  FrameTimer timer;
  InputDevice input;
  float frameTime = 0;
  SoundBank sound;
  MusicPlayer music;
  NetClient network;
  uint16_t gameServerPort = NetClient::kServerPort;  // "connect" joins this port
  ScriptManager scripts;
  CharacterScripts characterScripts{scripts};
  World world;
  AnimatedModel animations;
  bool started = false;
  std::string startupLog;
  std::string levelPath;
  std::string playerName;
  uint32_t lastBroadcast = 0;
  ChatClient chat;
  FontTable fonts;
  UiManager ui;
  MeshManager meshes;

  DisplayMode chosenMode;  // the launcher's choice
  float mouseSensitivity = 4.0f;
  // False until the control step has re-centred the cursor for play.
  bool mouseLookActive = false;
  bool debugFov = false;
  bool showFrameStats = false;
  int simulatedFrameDelay = 0;
  int defaultFont = -1;
  int introScript = -1;  // the opening cut scene's slot

 private:
  // The part of the log still being written, echoed to standard output when a
  // line ends so that runs without a person can be read.
  std::string logLine;
  bool quitRequested = false;
  // "connect" sends the hello and the new character once the server has
  // answered, if it answers within kJoinWaitMs; the frames go on meanwhile.
  static constexpr uint32_t kJoinWaitMs = 2000;
  bool joinPending = false;
  uint32_t joinStarted = 0;
  bool fontsOnDevice = false;
};
