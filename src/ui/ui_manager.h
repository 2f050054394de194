// The in-game interface: the window table with its root, the console, menu,
// mission and conversation dialogs, the three interface modes, input routing
// and drawing over the scene, and the mouse cursor.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "ui/console_window.h"
#include "ui/message_area.h"
#include "ui/ui_window.h"

class UiManager {
 public:
  enum Mode : int { kModeConsole = 0, kModeMenu = 1, kModeHidden = 2 };
  // The settings dialog's rows: buttons "IDSETTING0" to "IDSETTING6", whose
  // captions the application writes, then "IDCONTROLS", "IDSAVESETTINGS" and
  // "IDCLOSESETTINGS".
  static constexpr int kSettingRows = 7;
  // The controls dialog's rows, in two columns: "IDCONTROL0" to "IDCONTROL28"
  // (every action, then the mouse and pad options), then "IDSAVECONTROLS" and
  // "IDCLOSECONTROLS".
  static constexpr int kControlRows = 29;

  UiManager();
  ~UiManager();
  UiManager(const UiManager&) = delete;
  UiManager& operator=(const UiManager&) = delete;

  // Loads the cursor, builds the dialogs, opens the menu and hands every
  // window the application's event callback.
  void Init(GraphicsDevice& renderer, FontTable& fonts, const UiCallback& callback);
  // Slot of the added window, -1 when the table is full.
  int AddWindow(UiWindow& window, int parentSlot, bool owned);
  // Deletes the owned windows and empties every slot.
  void Clear();

  // Lays the windows out for the device's current size: at start and after
  // the window changed size.
  void Relayout();
  void ToggleMenu();
  // In the menu: the settings dialog in place of the menu and mission dialogs,
  // or back to them.
  void ShowSettings(bool show);
  void SetSettingText(int row, std::string_view text);
  // From the settings dialog: the controls dialog in its place, or back.
  void ShowControls(bool show);
  void SetControlText(int row, std::string_view text);
  void ToggleConsole();
  void MouseDown(int x, int y);
  // Where the pointer is, in window coordinates, for the cursor.
  void MouseMoved(int x, int y);
  // True when the interface took the key. Typed characters come as
  // (character, -1), other keys as (0, virtual key code).
  bool KeyInput(int character, int key);
  void Print(std::string_view text);
  void Draw(GraphicsDevice& renderer);
  // What the mission dialog tells the player to do, above the controls; empty
  // shows the controls alone. Kept across a rebuild of the windows.
  void SetObjective(std::string_view text);
  const std::string& Objective() const { return objective; }
  // The mission dialog's text box (null before Init), for what it shows.
  const ConsoleWindow* MissionText() const { return missionText; }

  int GetMode() const { return mode; }
  bool visible = false;

  UiWindow* Root() { return &root; }
  ConsoleWindow* Console() { return console; }
  // Lines shown over the game as well as in the console; scripts print here.
  MessageArea& Messages() { return messages; }
  const MessageArea& Messages() const { return messages; }
  UiWindow& MenuDialog() { return menuDialog; }
  UiWindow& MissionDialog() { return missionDialog; }
  const UiWindow& MenuDialog() const { return menuDialog; }
  const UiWindow& MissionDialog() const { return missionDialog; }
  UiWindow& ConversationDialog() { return conversationDialog; }
  const UiWindow& SettingsDialog() const { return settingsDialog; }
  const UiWindow& ControlsDialog() const { return controlsDialog; }
  // The window with an identifier (ignoring case), or null.
  UiWindow* FindWindow(std::string_view identifier) const;
  const UiWindowTable& Table() const { return table; }
  int CursorTexture() const { return cursorTexture; }

 private:
  void ShowToggled(bool show);
  void PlaceConsole();
  int ScreenWidth() const;
  int ScreenHeight() const;

  UiWindowTable table{};
  GraphicsDevice* renderer = nullptr;
  FontTable* fonts = nullptr;
  int cursorTexture = -1;
  int cursorX = 0, cursorY = 0;
  UiWindow root;
  UiWindow menuDialog;
  UiWindow missionDialog;
  UiWindow conversationDialog;
  UiWindow settingsDialog;
  UiWindow controlsDialog;
  ConsoleWindow* console = nullptr;
  ConsoleWindow* missionText = nullptr;
  std::string objective;
  MessageArea messages;
  int mode = kModeMenu;
};
