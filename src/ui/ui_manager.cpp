/*
 * Builds the game's interface as a table of windows under one root and switches it between menu,
 * console and hidden. Init fills the table and has to run before windows can be found by
 * identifier; Relayout then sizes them and can be repeated when the screen changes. The mode
 * decides where the console sits, so it is set before PlaceConsole runs. Clicks and keys enter
 * through the root while the interface is visible. The dialogs are members of the manager, while
 * their buttons and text boxes are allocated and freed by Clear.
 */
#include "ui/ui_manager.h"

#include <algorithm>
#include <string>

#include "files/file_errors.h"
#include "render/graphics_device.h"
#include "files/ini_file.h"
#include "files/paths.h"

namespace {

// The mission dialog: the level's objective, then the controls, in lines
// that fit its width.
constexpr std::array<const char*, 6> kControlsText = {
    "Controls:",
    " w a s d - move, mouse - look",
    " left button - fire, r - reload",
    " right button - slow motion",
    " e - pick up, use; space - jump",
    " 1, 2 - rifle, pistol; Esc - menu",
};
// Characters of objective text a line holds, not counting the space put in front of it.
constexpr size_t kObjectiveWidth = 36;
constexpr int kObjectiveLines = 4;

// Where the dialogs' windows sit inside them, in pixels of the 768-line
// layout (Relayout scales them and places the dialogs themselves).
struct LayoutRect {
  // Looked up with FindWindow, so it has to match the identifier given in Init; an entry without a
  // window is skipped.
  const char* identifier;
  float x, y, width, height;
};
// Positions are relative to the parent dialog. Most rows are 20 high and 21 apart, which leaves a
// gap of one pixel at scale 1.
constexpr LayoutRect kInnerLayout[] = {
    {"IDRESUME", 10, 10, 180, 20},      {"IDSETTINGS", 10, 31, 180, 20},
    {"IDMISSION", 10, 52, 180, 20},     {"IDQUIT", 10, 75, 180, 20},
    {"IDTEXTBOX", 10, 10, 280, 280},    {"IDFIRSTCHOICE", 0, 0, 180, 20},
    {"IDSECONDCHOICE", 0, 21, 180, 20}, {"IDTHIRDCHOICE", 0, 42, 180, 20},
    {"IDSETTING0", 10, 10, 280, 20},    {"IDSETTING1", 10, 31, 280, 20},
    {"IDSETTING2", 10, 52, 280, 20},    {"IDSETTING3", 10, 73, 280, 20},
    {"IDSETTING4", 10, 94, 280, 20},    {"IDSETTING5", 10, 115, 280, 20},
    {"IDSETTING6", 10, 136, 280, 20},   {"IDCONTROLS", 10, 157, 280, 20},
    {"IDSAVESETTINGS", 10, 189, 135, 20}, {"IDCLOSESETTINGS", 155, 189, 135, 20},
    {"IDSAVECONTROLS", 10, 332, 280, 20}, {"IDCLOSECONTROLS", 300, 332, 280, 20},
};
// The controls dialog's rows fill a column of this many, then the next.
constexpr int kControlColumnRows = 15;

// Init, Relayout and SetControlText all build the identifier here, so that they agree on it.
std::string ControlRowId(int row) { return "IDCONTROL" + std::to_string(row); }

}  // namespace

UiManager::UiManager() {
  root.identifier = "ROOT";
  // The root is a member, so Clear must not delete it.
  root.ownedByTable = false;
  root.slot = 0;
  table[0] = &root;
}

UiManager::~UiManager() { Clear(); }

int UiManager::ScreenWidth() const { return renderer ? renderer->DisplayWidth() : 0; }
int UiManager::ScreenHeight() const { return renderer ? renderer->DisplayHeight() : 0; }

int UiManager::AddWindow(UiWindow& window, int parentSlot, bool owned) {
  return AddWindowToTable(table, window, parentSlot, owned, renderer, fonts);
}

void UiManager::Clear() {
  // Delete first, then empty: a window's destructor may still look at the table.
  for (UiWindow* w : table)
    if (w && w->ownedByTable) delete w;
  // This empties the root's entry too, so lookups find nothing until Init puts it back. The
  // pointers below referred to windows just deleted.
  table.fill(nullptr);
  console = nullptr;
  missionText = nullptr;
  messages.SetConsole(nullptr);
}

void UiManager::Init(GraphicsDevice& device, FontTable& fontTable, const UiCallback& callback) {
  renderer = &device;
  fonts = &fontTable;
  const int w = ScreenWidth();
  const int h = ScreenHeight();

  // Without its skin the interface still works: no pictures, the default font.
  FileErrors::CheckReadable(kSkinFile, "using the defaults");
  cursorTexture = device.Textures().FindOrLoad(IniFile::ReadString(kSkinFile, "general", "cursor"),
                                               IniFile::ReadString(kSkinFile, "general", "cursor_a"));
  // Clear may have emptied slot 0, and every window added below needs its parent in the table.
  table[0] = &root;
  root.Init(&table, renderer, fonts, {0, 0, w, h}, nullptr);
  root.identifier = "ROOT";
  root.ownedByTable = false;
  visible = true;

  console = new ConsoleWindow;
  console->identifier = "IDCONSOLE";
  console->copyToStdout = true;
  // A window the table did not take is still owned here and is deleted; once added as owned, it is
  // left to Clear.
  if (AddWindow(*console, 0, true) < 0) {
    delete console;
    console = nullptr;
  } else {
  }
  messages.SetConsole(console);

  // The button is attached through parent.slot, so the dialog has to be in the table before its
  // buttons are made.
  auto addButton = [&](UiWindow& parent, const char* id, const char* caption) {
    auto* button = new UiButton;
    button->identifier = id;
    button->caption = caption;
    if (AddWindow(*button, parent.slot, true) < 0) {
      delete button;
      return;
    }
  };

  menuDialog.identifier = "IDMENUDIALOG";
  // Added as not owned: the dialog is a member, and Clear would otherwise delete memory that was
  // never allocated on its own.
  AddWindow(menuDialog, 0, false);
  addButton(menuDialog, "IDRESUME", "Resume");
  addButton(menuDialog, "IDSETTINGS", "Settings");
  addButton(menuDialog, "IDMISSION", "Mission");
  addButton(menuDialog, "IDQUIT", "Quit");

  missionDialog.identifier = "IDMISSIONDIALOG";
  AddWindow(missionDialog, 0, false);
  auto* text = new ConsoleWindow;
  text->identifier = "IDTEXTBOX";
  if (AddWindow(*text, missionDialog.slot, true) < 0) {
    delete text;
  } else {
    missionText = text;
    // It is read, not typed into.
    text->showInput = false;
    // An objective set before the text box existed was only stored; this shows it now.
    SetObjective(objective);
  }

  conversationDialog.identifier = "IDCONVERSATIONDIALOG";
  AddWindow(conversationDialog, 0, false);
  addButton(conversationDialog, "IDFIRSTCHOICE", "(null)");
  addButton(conversationDialog, "IDSECONDCHOICE", "(null)");
  addButton(conversationDialog, "IDTHIRDCHOICE", "(null)");
  conversationDialog.visible = false;

  settingsDialog.identifier = "IDSETTINGSDIALOG";
  AddWindow(settingsDialog, 0, false);
  for (int i = 0; i < kSettingRows; ++i)
    addButton(settingsDialog, ("IDSETTING" + std::to_string(i)).c_str(), "");
  addButton(settingsDialog, "IDCONTROLS", "Controls");
  addButton(settingsDialog, "IDSAVESETTINGS", "Save");
  addButton(settingsDialog, "IDCLOSESETTINGS", "Back");
  settingsDialog.visible = false;

  controlsDialog.identifier = "IDCONTROLSDIALOG";
  AddWindow(controlsDialog, 0, false);
  for (int i = 0; i < kControlRows; ++i) addButton(controlsDialog, ControlRowId(i).c_str(), "");
  addButton(controlsDialog, "IDSAVECONTROLS", "Save");
  addButton(controlsDialog, "IDCLOSECONTROLS", "Back");
  controlsDialog.visible = false;

  // Relayout calls PlaceConsole, which reads the mode, so the mode is set first.
  mode = kModeMenu;
  Relayout();
  root.SetCallback(callback);
}

// The text is stored even when there is no text box, and Init shows it later. With a box, its
// content is rebuilt from nothing: objective if any, then the controls.
void UiManager::SetObjective(std::string_view text) {
  objective = text;
  if (!missionText) return;
  missionText->ClearLines();
  if (!objective.empty()) {
    missionText->AddLine("Objective: ");
    std::string_view rest = objective;
    // Text left over after the last permitted line is dropped, which keeps room for the controls
    // below.
    for (int line = 0; line < kObjectiveLines && !rest.empty(); ++line) {
      size_t cut = rest.size();
      if (cut > kObjectiveWidth) {
        // The search starts at index 36, one past the longest line, so a line of exactly 36
        // characters followed by a space is kept whole. A word too long for the line has no usable
        // space and is cut at 36.
        cut = rest.rfind(' ', kObjectiveWidth);
        if (cut == std::string_view::npos || cut == 0) cut = kObjectiveWidth;
      }
      missionText->AddLine(" " + std::string(rest.substr(0, cut)));
      rest.remove_prefix(cut);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    missionText->AddLine(" ");
  }
  for (const char* line : kControlsText) missionText->AddLine(line);
}

// Recomputes every rectangle from the current screen size and interface scale, so it can run again
// after a resize without errors adding up. At 768 rows and scale 1 the mission dialog starts at
// 192 + 10 = 202, below the console's top quarter.
void UiManager::Relayout() {
  if (!renderer) return;
  const float s = renderer->InterfaceScale();
  const int w = ScreenWidth(), h = ScreenHeight();
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  root.SetRect(0, 0, fw, fh);
  PlaceConsole();
  menuDialog.SetRect(fw - 200 * s, static_cast<float>(h / 4) + 10 * s, 300 * s, 100 * s);
  // Tall enough for an objective of four lines above the controls.
  missionDialog.SetRect(0, static_cast<float>(h / 4) + 10 * s, 300 * s, 300 * s);
  conversationDialog.SetRect(fw - 200 * s, fh - (static_cast<float>(h / 10) + 60 * s), 180 * s,
                             60 * s);
  settingsDialog.SetRect(fw / 2 - 150 * s, static_cast<float>(h / 4) + 10 * s, 300 * s, 219 * s);
  // The tallest dialog: on a short screen it moves up over the console so
  // that Save and Back stay on it.
  const float controlsTop = std::max(0.0f, std::min(static_cast<float>(h / 4) + 10 * s, fh - 372 * s));
  // On a screen of 480 rows at scale 1 a quarter plus 10 would be 130, but 480 - 372 is 108, so
  // the dialog starts at 108 and ends at 470. The width holds two columns of 280 with 10 before,
  // between and after them: 590.
  controlsDialog.SetRect(fw / 2 - 295 * s, controlsTop, 590 * s, 362 * s);
  // Inside their dialogs, which are placed by now.
  for (const LayoutRect& r : kInnerLayout)
    if (UiWindow* window = FindWindow(r.identifier))
      window->SetRect(r.x * s, r.y * s, r.width * s, r.height * s);
  // Integer division picks the column and the remainder picks the row: i = 17 is column 1, row 2,
  // so at scale 1 it sits at x 300, y 52.
  for (int i = 0; i < kControlRows; ++i)
    if (UiWindow* window = FindWindow(ControlRowId(i)))
      window->SetRect((10 + 290 * static_cast<float>(i / kControlColumnRows)) * s,
                      (10 + 21 * static_cast<float>(i % kControlColumnRows)) * s, 280 * s, 20 * s);
}

// Reads the mode, so whoever changes that calls this afterwards.
void UiManager::PlaceConsole() {
  if (!console) return;
  // The menu shows it across the top quarter; typed into or closed, it sits small
  // at the bottom left.
  const float s = renderer ? renderer->InterfaceScale() : 1.0f;
  if (mode == kModeMenu)
    console->SetRect(0, 0, static_cast<float>(ScreenWidth()), static_cast<float>(ScreenHeight() / 4));
  else
    console->SetRect(30 * s, static_cast<float>(ScreenHeight()) - 100 * s,
                     static_cast<float>(ScreenWidth() / 2) - 30 * s, 80 * s);
}

// Settings and controls are closed whichever way the menu goes, so neither is left open when the
// menu comes back.
void UiManager::ShowToggled(bool show) {
  menuDialog.visible = show;
  missionDialog.visible = show;
  settingsDialog.visible = false;
  controlsDialog.visible = false;
}

void UiManager::ShowSettings(bool show) {
  if (mode != kModeMenu) return;
  // This also hides the settings dialog, so the line that shows it has to come after.
  ShowToggled(!show);
  settingsDialog.visible = show;
}

void UiManager::SetSettingText(int row, std::string_view text) {
  // A row without a button is ignored, as is a call before Init.
  if (UiWindow* w = FindWindow("IDSETTING" + std::to_string(row))) w->caption = text;
}

// Controls opens from settings and returns there, so the two swap and the menu's own dialogs are
// left alone.
void UiManager::ShowControls(bool show) {
  if (mode != kModeMenu) return;
  settingsDialog.visible = !show;
  controlsDialog.visible = show;
}

void UiManager::SetControlText(int row, std::string_view text) {
  if (UiWindow* w = FindWindow(ControlRowId(row))) w->caption = text;
}

// Only the menu itself toggles to hidden; from the console or from hidden this opens the menu.
void UiManager::ToggleMenu() {
  if (mode == kModeMenu) {
    mode = kModeHidden;
    ShowToggled(false);
    if (console) console->visible = false;
    visible = false;
    return;
  }
  mode = kModeMenu;
  ShowToggled(true);
  if (console) console->visible = true;
  // Coming from the console, the window is still small at the bottom left and has to move back to
  // the top.
  PlaceConsole();
  visible = true;
}

// From the menu this goes straight to the console rather than hiding everything; a second call
// hides it.
void UiManager::ToggleConsole() {
  if (mode != kModeConsole) {
    mode = kModeConsole;
    visible = true;
    if (console) {
      // The player opened it to type: its input line takes the keys at once.
      console->visible = true;
      // Focus is cleared everywhere before it is given out, so no button keeps it. The root is
      // marked as having a focused child because KeyInput hands keys to the root, not to the
      // console itself.
      for (UiWindow* w : table)
        if (w) w->SetState(kFocusNone);
      root.SetState(kFocusChild);
      console->SetState(kFocusSelf);
    }
  } else {
    mode = kModeHidden;
    visible = false;
    if (console) console->visible = false;
  }
  // Both ways leave the menu, so its dialogs close in either case.
  ShowToggled(false);
  PlaceConsole();
}

// Focus is dropped before the click is passed on; doing it afterwards would wipe out any focus the
// click had just set. It is dropped even while the interface is hidden.
void UiManager::MouseDown(int x, int y) {
  for (UiWindow* w : table)
    if (w) w->SetState(kFocusNone);
  if (visible) root.MouseDown(x, y);
}

void UiManager::MouseMoved(int x, int y) {
  cursorX = x;
  cursorY = y;
}

// The result tells the caller whether the interface took the key: while visible it is true even if
// no window used it.
bool UiManager::KeyInput(int character, int key) {
  if (!visible) return false;
  root.KeyInput(character, key);
  return true;
}

void UiManager::Print(std::string_view text) {
  if (console) console->AddLine(text);
}

// Searches in slot order and returns the first match, so a second window with the same identifier
// would not be reached. Callers have to expect null.
UiWindow* UiManager::FindWindow(std::string_view identifier) const {
  for (UiWindow* w : table)
    if (w && paths::EqualsIgnoreCase(w->identifier, identifier)) return w;
  return nullptr;
}

// Sets up alpha blending and unfiltered textures for flat drawing. With depth off, the order of
// drawing decides what is on top. The closing lines set depth and linear filtering to fixed values
// instead of restoring what was there before.
void UiManager::Draw(GraphicsDevice& device) {
  RenderBackend& backend = device.Backend();
  const auto point = static_cast<uint32_t>(TextureFilter::Point);
  const auto linear = static_cast<uint32_t>(TextureFilter::Linear);
  backend.SetRenderState(RenderState::AlphaBlendEnable, 1);
  backend.SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(BlendFactor::SrcAlpha));
  backend.SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(BlendFactor::InvSrcAlpha));
  backend.SetTextureStageState(0, StageState::MagFilter, point);
  backend.SetTextureStageState(0, StageState::MinFilter, point);
  backend.SetTextureStageState(0, StageState::MipFilter, static_cast<uint32_t>(TextureFilter::None));
  backend.SetRenderState(RenderState::ZEnable, 0);

  // Runs even when the interface is hidden; the flag tested below governs only the cursor.
  root.Draw(device);

  if (visible) {
    const float x = static_cast<float>(cursorX), y = static_cast<float>(cursorY);
    // A square of 16 pixels centred on the mouse position, not scaled with the interface. The
    // corners run in strip order, left and right above, then left and right below, so four of them
    // make two triangles. It comes after the root and so covers the windows.
    const ScreenVertex quad[4] = {
        {x - 8, y - 8, 0, 1, 0xFFFFFFFF, 0, 0},
        {x + 8, y - 8, 0, 1, 0xFFFFFFFF, 1, 0},
        {x - 8, y + 8, 0, 1, 0xFFFFFFFF, 0, 1},
        {x + 8, y + 8, 0, 1, 0xFFFFFFFF, 1, 1},
    };
    device.SetTextureByIndex(cursorTexture, 0);
    backend.SetVertexShader(nullptr);
    backend.SetFvf(kFvfScreenVertex);
    backend.DrawPrimitiveUp(PrimitiveType::TriangleStrip, 2, quad, sizeof(ScreenVertex));
  }

  backend.SetRenderState(RenderState::ZEnable, 1);
  backend.SetTextureStageState(0, StageState::MagFilter, linear);
  backend.SetTextureStageState(0, StageState::MinFilter, linear);
  backend.SetTextureStageState(0, StageState::MipFilter, linear);
}
