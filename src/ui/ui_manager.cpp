#include "ui/ui_manager.h"

#include "files/file_errors.h"
#include "render/graphics_device.h"
#include "files/ini_file.h"
#include "files/paths.h"

namespace {

constexpr std::array<const char*, 15> kMissionText = {
    "Controls: ",
    " w/s - Move forward and backwards",
    " a/d - Strafe left and right",
    " left mouse - Fire",
    " right mouse - Slow motion",
    " e - Use machines, pick up things, talk to people",
    " q - Dig into ground (note: doesn't completly work always.)",
    " space - jump",
    " shift - walk",
    " ",
    " Last minute notes:",
    " - Its *highly recommended* you run in 32bit color",
    " - There isn't really a mission, but it is possible to win.",
    " - Now I bet you're wondering how, eh? Heheheh",
    " - The framerate is fine, you're crazy *whistle*",
};

}  // namespace

UiManager::UiManager() {
  root.identifier = "ROOT";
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
  table.fill(nullptr);
  console = nullptr;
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
  table[0] = &root;
  root.Init(&table, renderer, fonts, {0, 0, w, h}, nullptr);
  root.identifier = "ROOT";
  root.ownedByTable = false;
  visible = true;

  console = new ConsoleWindow;
  console->identifier = "IDCONSOLE";
  console->copyToStdout = true;
  if (AddWindow(*console, 0, true) < 0) {
    delete console;
    console = nullptr;
  } else {
    console->SetRect(0, 0, static_cast<float>(w), static_cast<float>(h / 4));
  }

  auto addButton = [&](UiWindow& parent, const char* id, const char* caption, float x, float y) {
    auto* button = new UiButton;
    button->identifier = id;
    button->caption = caption;
    if (AddWindow(*button, parent.slot, true) < 0) {
      delete button;
      return;
    }
    button->SetRect(x, y, 180, 20);
  };

  menuDialog.identifier = "IDMENUDIALOG";
  AddWindow(menuDialog, 0, false);
  menuDialog.SetRect(static_cast<float>(w - 200), static_cast<float>(h / 4 + 10), 300, 100);
  addButton(menuDialog, "IDRESUME", "Resume", 10, 10);
  addButton(menuDialog, "IDSETTINGS", "Settings", 10, 31);
  addButton(menuDialog, "IDMISSION", "Mission", 10, 52);
  addButton(menuDialog, "IDQUIT", "Quit", 10, 75);

  missionDialog.identifier = "IDMISSIONDIALOG";
  AddWindow(missionDialog, 0, false);
  missionDialog.SetRect(0, static_cast<float>(h / 4 + 10), 300, 220);
  auto* text = new ConsoleWindow;
  text->identifier = "IDTEXTBOX";
  if (AddWindow(*text, missionDialog.slot, true) < 0) {
    delete text;
  } else {
    text->SetRect(10, 10, 280, 200);
    for (const char* line : kMissionText) text->AddLine(line);
  }

  conversationDialog.identifier = "IDCONVERSATIONDIALOG";
  AddWindow(conversationDialog, 0, false);
  conversationDialog.SetRect(static_cast<float>(w - 200), static_cast<float>(h - (h / 10 + 60)),
                             180, 60);
  addButton(conversationDialog, "IDFIRSTCHOICE", "(null)", 0, 0);
  addButton(conversationDialog, "IDSECONDCHOICE", "(null)", 0, 21);
  addButton(conversationDialog, "IDTHIRDCHOICE", "(null)", 0, 42);
  conversationDialog.visible = false;

  mode = kModeMenu;
  root.SetCallback(callback);
}

void UiManager::ShowToggled(bool show) {
  menuDialog.visible = show;
  missionDialog.visible = show;
}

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
  if (console) {
    console->visible = true;
    console->SetRect(0, 0, static_cast<float>(ScreenWidth()), static_cast<float>(ScreenHeight() / 4));
  }
  visible = true;
}

void UiManager::ToggleConsole() {
  if (mode != kModeConsole) {
    mode = kModeConsole;
    visible = true;
    if (console) console->visible = true;
  } else {
    mode = kModeHidden;
    visible = false;
  }
  ShowToggled(false);
  if (console)
    console->SetRect(30, static_cast<float>(ScreenHeight() - 100),
                     static_cast<float>(ScreenWidth() / 2 - 30), 80);
}

void UiManager::MouseDown(int x, int y) {
  for (UiWindow* w : table)
    if (w) w->SetState(kFocusNone);
  if (visible) root.MouseDown(x, y);
}

void UiManager::MouseMoved(int x, int y) {
  cursorX = x;
  cursorY = y;
}

bool UiManager::KeyInput(int character, int key) {
  if (!visible) return false;
  root.KeyInput(character, key);
  return true;
}

void UiManager::Print(std::string_view text) {
  if (console) console->AddLine(text);
}

UiWindow* UiManager::FindWindow(std::string_view identifier) const {
  for (UiWindow* w : table)
    if (w && paths::EqualsIgnoreCase(w->identifier, identifier)) return w;
  return nullptr;
}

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

  root.Draw(device);

  if (visible) {
    const float x = static_cast<float>(cursorX), y = static_cast<float>(cursorY);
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
