// The application object: the graphics device extended by every subsystem. It
// runs the start-up sequence with its on-screen log, the per-frame steps the
// frame loop calls, and the dispatch of keys, clicks and console commands.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/character_scripts.h"
#include "app/console_commands.h"
#include "app/controls_page.h"
#include "app/editor_mode.h"
#include "app/game_script_functions.h"
#include "app/game_settings.h"
#include "app/launcher.h"
#include "entities/animated_model.h"
#include "entities/mesh_manager.h"
#include "input/clock.h"
#include "render/graphics_device.h"
#include "input/controls.h"
#include "input/input_device.h"
#include "net/chat_client.h"
#include "net/net_client.h"
#include "audio/sound.h"
#include "script/script_manager.h"
#include "ui/font_table.h"
#include "ui/ui_manager.h"
#include "world/world.h"

struct SDL_Window;
union SDL_Event;

class GameApp : public GraphicsDevice {
 public:
  // Frames never step the world by more than this (one ninth of a second).
  static constexpr float kMaxFrameTime = 0.11111111f;

  GameApp();
  ~GameApp() override;

  // The start-up sequence with the launcher's choice of display mode, windowed
  // play and level; false when the graphics device cannot be created (the
  // player has been told). window is null for the Null renderer.
  bool Start(SDL_Window* window, const LauncherChoice& choice);
  bool InitSubsystems(SDL_Window* window);
  void RestoreRenderState();
  void StartScripts();
  void Log(std::string_view text);
  void ShowStartupLog();

  // The per-frame steps, in the order the frame loop calls them.
  void PollNetwork();
  // What PollNetwork does with each message the game server sent: any bytes.
  void HandleMessage(std::span<const uint8_t> raw);
  void AdvanceClock();
  void ApplyControls();
  void StepWorld();
  void Render();
  // What the scripts asked for during the frame: the end screen, and the next
  // level, loaded now that no script is running.
  void FinishFrame();

  // The launcher's measurement: the camera at time t of a fixed flight, one
  // slow circle in 20 s over the level, looking along it.
  void FlyTestPath(float t);

  // The time every update of this frame steps by.
  float FrameTime() const { return frameTime; }
  // Replaces the clock by a fixed step per frame (0 turns it off), so that a
  // replayed run is repeatable.
  void SetFixedStep(float seconds) { timer.SetFixedStep(seconds); }

  // Every window event, for the key, button and cursor state that the
  // control step reads.
  void OnInputEvent(const SDL_Event& event);
  // Keys (the Windows virtual-key number for the interface, the scan code for
  // the bindings), typed characters, left clicks and cursor moves.
  void OnKeyDown(int key, int scanCode);
  void OnChar(int character, int keyData);
  // button: 0 left, 1 right, 2 middle, 3 side; only the left one clicks, any
  // of them binds in the controls dialog.
  void OnMouseDown(int x, int y, int button = 0);
  void OnMouseMove(int x, int y);
  // A gamepad button pressed: menu, console, the interface, and the actions
  // that happen once per press.
  void OnPadButton(int button);
  int OnUiEvent(const UiEvent& event);
  // Prints on the console (and standard output).
  void Print(std::string_view text);

  // Set by the quit commands; the frame loop ends after the current pass.
  bool QuitRequested() const { return quitRequested; }
  // From the next re-initialisation on, play in a window of this size (a
  // resize without a window, or leaving full screen).
  void PlayWindowed(int width, int height) {
    chosenMode.width = width;
    chosenMode.height = height;
    chosenMode.fullScreen = 0;
  }

  // What tests look at and set up.
  World& GetWorld() { return world; }
  ScriptManager& Scripts() { return scripts; }
  InputDevice& Input() { return input; }
  // The bindings and mouse and pad options, read from the system INI at start.
  Controls& GetControls() { return controls; }
  // Applies changed controls and saves them; false (the player told) when the
  // file cannot be written.
  bool SaveControls();
  const UiManager& Ui() const { return ui; }
  ConsoleWindow* Console() { return ui.Console(); }
  const NetClient& Network() const { return network; }
  const ChatClient& Chat() const { return chat; }
  const MusicPlayer& Music() const { return music; }
  const SoundBank& Sound() const { return sound; }
  const std::string& PlayerName() const { return playerName; }
  float MouseSensitivity() const { return mouseSensitivity; }
  const GameSettings& Settings() const { return settings; }
  bool ShowsFrameStats() const { return showFrameStats; }
  int SimulatedFrameDelay() const { return simulatedFrameDelay; }
  int IntroScript() const { return intro.slot; }
  // The text of the end screen shown once the game is won; empty until then
  // and again on the next level.
  const std::string& EndScreen() const { return endScreen; }

  // The level editor on the loaded level (the "edit" command, game --edit);
  // false with the reason on the console.
  bool OpenEditor();
  void LeaveEditor();
  // Escape and "edit": leaves at once when nothing is unsaved, else asks in
  // the editor's window whether to save the changes or drop them.
  void AskToLeaveEditor();
  // Play from here plays the level's fight from its start, each time.
  void RestartBattle();
  // The window was closed: true when the game may end now; with unsaved
  // changes in the editor it asks first (a second close ends it anyway).
  bool MayQuit();
  // Writes a new level, loads it and opens the editor on it; false with the
  // reason on the console (and in the editor's window).
  bool CreateLevel(const NewLevelSpec& spec);
  EditorMode& Editor() { return editor; }

 private:
  // "You have died" and how to restart, large and centred.
  void DrawDeathText();
  // The end screen's lines, large and centred on a darkened view.
  void DrawEndScreen();
  // A red band on the screen edge towards the last wound's shot, fading.
  void DrawHurtFlash();
  void ToggleMenu();
  void ToggleConsole();
  // Picks up, uses or talks to the nearest thing within reach.
  void UseNearest();
  // The screenshot key: the next numbered file, or why it was not saved.
  void Screenshot();
  // A script of the level's, by slot and by the path it was loaded from: a
  // slot that another script has taken since is not the level's.
  struct LevelScript {
    int slot = -1;
    std::string path;
  };
  bool Running(const LevelScript& script) const;
  // Loads the script that the level's [scripts] key names, or else the fallback.
  LevelScript StartLevelScript(const char* key, const char* fallback);
  // The settings take effect: at start, and when the settings dialog saves
  // them (vsync then too; at start the launcher chose it).
  void ApplySettings(bool withVsync);
  // The settings dialog's buttons; false for any other identifier.
  bool OnSettingsButton(const std::string& identifier);
  // The controls dialog's buttons; false for any other identifier.
  bool OnControlsButton(const std::string& identifier);
  void ShowControlRows();
  // Loads the world, which becomes the level whose scripts StartScripts
  // starts; when it cannot, the menu opens over the console with the reason.
  bool LoadLevel(const std::string& path);
  // The camera behind the player's eyes, as a level starts.
  void FollowPlayer();
  // The editor's panels asked for something only the game can do.
  void OnEditorRequests(const PanelRequests& requests);
  // A line typed into the console: the first built-in command that matches
  // it, or else the script console.
  void RunConsoleLine(std::string_view text, ConsoleWindow* console);
  // The built-in commands, in the order they are tested (console_commands.cpp).
  static const ConsoleCommand kConsoleCommands[];
  void Quit(const ConsoleLine& line);
  void Connect(const ConsoleLine& line);
  void TelConnect(const ConsoleLine& line);
  void TelSay(const ConsoleLine& line);
  void MoHealth(const ConsoleLine& line);
  void Sensitivity(const ConsoleLine& line);
  void SimFrameRate(const ConsoleLine& line);
  void Wireframe(const ConsoleLine& line);
  void Solid(const ConsoleLine& line);
  void LoadMap(const ConsoleLine& line);
  void Version(const ConsoleLine& line);
  void Disconnect(const ConsoleLine& line);
  void Players(const ConsoleLine& line);
  void DebugFov(const ConsoleLine& line);
  void ShowFps(const ConsoleLine& line);
  void AppInfo(const ConsoleLine& line);
  // One line for players and tests: health, clip, reserve, position and the
  // living figures of the level.
  void Status(const ConsoleLine& line);
  // One line for each object of the level: what it is, its name and where.
  void Objects(const ConsoleLine& line);
  // Opens the editor on the loaded level, or leaves it.
  void Edit(const ConsoleLine& line);
  // Puts the player in front of a placed entity, facing it: for level makers
  // (and tests) to look at a spot without walking there.
  void GoTo(const ConsoleLine& line);
  // A line that is no built-in command: "..\scripts\" + line + ".shil".
  void RunScriptCommand(const ConsoleLine& line);

  FrameTimer timer;
  InputDevice input;
  Controls controls;
  // The console key, or a key being bound, went down: the character it types
  // is not text.
  bool keyCharEaten = false;
  // Health at the last control step: a drop buzzes the gamepad.
  float lastHealth = 0;
  // Where the gamepad points in the interface.
  int padCursorX = 0, padCursorY = 0;
  float frameTime = 0;
  SoundBank sound;
  MusicPlayer music;
  NetClient network;
  // What the game's script functions act on; every script is given it.
  GameScriptContext scriptContext{*this, world, music, ui, timer, {}, {}};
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
  EditorMode editor{world, *this, input, [this](std::string_view line) { Print(line); }};

  DisplayMode chosenMode;  // the launcher's choice
  GameSettings settings;        // in effect
  GameSettings editedSettings;  // in the settings dialog until saved
  ControlsPage controlsPage;    // the bindings in the controls dialog until saved
  float mouseSensitivity = 4.0f;
  // False until the control step has re-centred the cursor for play and held
  // back the buttons pressed in the menu.
  bool mouseLookActive = false;
  bool debugFov = false;
  bool showFrameStats = false;
  int simulatedFrameDelay = 0;
  int defaultFont = -1;
  LevelScript intro;   // the opening cut scene, which Escape skips
  LevelScript battle;  // the guardian's fight
  std::string endScreen;

  // The part of the log still being written, echoed to standard output when a
  // line ends so that runs without a person can be read.
  std::string logLine;
  bool quitRequested = false;
  // The share of a frame that server messages may take.
  static constexpr std::chrono::milliseconds kNetworkBudget{4};

  // Tells the player what became of the connection; once connected, the
  // game announces the player.
  void ReportConnection();
  bool fontsOnDevice = false;
};
