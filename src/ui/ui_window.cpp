/*
 * Windows sit in one shared table and know their children by slot number, so each walk down the
 * tree looks the slots up again and passes over emptied ones. AddWindowToTable stores a window and
 * runs its Init, which sets the rectangle and then loads the skin. Presses, releases and keys
 * enter at a parent and recurse into its children; a press sets the focus states that later keys
 * follow. Drawing runs parent first, so children appear on top, and events leave through the
 * callback each window holds.
 */
#include "ui/ui_window.h"

#include <algorithm>

#include "render/graphics_device.h"
#include "files/ini_file.h"
#include "ui/font_table.h"

int AddWindowToTable(UiWindowTable& table, UiWindow& window, int parentSlot, bool owned,
                     GraphicsDevice* renderer, FontTable* fonts) {
  window.ownedByTable = owned;
  int slot = -1;
  // Slot 0 is never handed out here, which is why ~UiTextBox can test for slot > 0. The lowest
  // free slot wins, so an emptied one is reused before higher ones.
  for (int i = 1; i < kUiWindowSlots; ++i) {
    if (!table[static_cast<size_t>(i)]) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return -1;
  // Looked up before the window takes its slot, so it can never be its own parent.
  UiWindow* parent = nullptr;
  // A parentSlot out of range, such as -1, or an empty slot leaves the window without a parent,
  // over an empty rectangle at the origin.
  if (parentSlot >= 0 && parentSlot < kUiWindowSlots) parent = table[static_cast<size_t>(parentSlot)];
  // Slot and table entry must be set before Init: Init loads the skin, and a text box then adds
  // its title bar with its own slot as the parent.
  window.slot = slot;
  table[static_cast<size_t>(slot)] = &window;
  UiRect rect;
  if (parent) {
    parent->AddChild(slot);
    // These become the child's own relative edges. Under a root at the origin, a parent at (10,
    // 20) puts the child at relative (10, 20), which is (20, 40) on screen.
    rect = {static_cast<int>(parent->RelativeX()), static_cast<int>(parent->RelativeY()),
            static_cast<int>(parent->RelativeRight()), static_cast<int>(parent->RelativeBottom())};
  }
  window.Init(&table, renderer, fonts, rect, parent);
  return slot;
}

// The default callback swallows events, so raising one before SetCallback does no more than return
// 0.
UiWindow::UiWindow() : callback([](const UiEvent&) { return 0; }) {}

void UiWindow::OnRectChanged(float, float, float, float) {}
void UiWindow::OnPress(int, int) {}
void UiWindow::OnRelease(int, int) {}
void UiWindow::OnKey(int, int) {}
void UiWindow::DrawSelf(GraphicsDevice&) {}

// Only this list changes; the child keeps its table slot and its parent pointer.
void UiWindow::RemoveChild(int childSlot) { std::erase(children, childSlot); }

int UiWindow::ChildAt(int position) const {
  if (position < 0 || position >= ChildCount()) return -1;
  return children[static_cast<size_t>(position)];
}

UiWindow* UiWindow::ChildWindow(int childSlot) const {
  if (!table || childSlot < 0 || childSlot >= kUiWindowSlots) return nullptr;
  return (*table)[static_cast<size_t>(childSlot)];
}

// Reaches the subtree as it stands now. A child added later keeps its default callback until this
// runs again.
void UiWindow::SetCallback(const UiCallback& newCallback) {
  callback = newCallback;
  for (int child : children)
    if (UiWindow* w = ChildWindow(child)) w->SetCallback(newCallback);
}

void UiWindow::RaiseEvent(int type, std::string_view text, int first, int second) {
  UiEvent event;
  event.identifier = identifier;
  event.sender = this;
  event.type = type;
  event.text = text;
  event.first = first;
  event.second = second;
  if (callback) callback(event);
}

// Right and bottom are exclusive: edges 10 and 20 take x from 10 to 19, so two windows side by
// side never both claim a pixel.
bool UiWindow::HitTest(int x, int y) const {
  return static_cast<int>(left) <= x && x < static_cast<int>(right) && static_cast<int>(top) <= y &&
         y < static_cast<int>(bottom);
}

void UiWindow::Init(UiWindowTable* windowTable, GraphicsDevice* device, FontTable* fontTable,
                    const UiRect& rect, UiWindow* parentWindow) {
  table = windowTable;
  renderer = device;
  fonts = fontTable;
  // The parent must be known before SetRect, which adds its corner, and the renderer and fonts
  // before the skin is loaded.
  parent = parentWindow;
  SetRect(static_cast<float>(rect.left), static_cast<float>(rect.top),
          static_cast<float>(rect.right - rect.left), static_cast<float>(rect.bottom - rect.top));
  visible = true;
  font = LoadSkinFont(IniFile::ReadString(kSkinFile, "general", "font"));
  LoadSkin();
}

void UiWindow::Close() {
  children.clear();
  visible = false;
  ReleaseSkin();
}

// Position is relative to the parent: with the parent's left at 100, x 10 and width 50 give
// relative edges 10 and 60, screen edges 110 and 160. Children keep their screen edges until their
// own SetRect, so lay out parents first.
void UiWindow::SetRect(float x, float y, float width, float height) {
  relX = x;
  relY = y;
  relRight = x + width;
  relBottom = y + height;
  const float dx = parent ? parent->left : 0.0f;
  const float dy = parent ? parent->top : 0.0f;
  left = relX + dx;
  top = relY + dy;
  right = relRight + dx;
  bottom = relBottom + dy;
  OnRectChanged(x, y, width, height);
}

void UiWindow::MouseDown(int x, int y) {
  // The window's own handler runs before the children's, even when the press lands on a child.
  OnPress(x, y);
  focusState = children.empty() ? kFocusSelf : kFocusChild;
  bool hit = false;
  for (int child : children) {
    UiWindow* w = ChildWindow(child);
    // A hidden dialog is not there for the pointer: its buttons must not
    // fire while the player cannot see them.
    if (w && w->visible && w->HitTest(x, y)) {
      w->MouseDown(x, y);
      hit = true;
    }
  }
  // With no child under the pointer the window takes the focus itself, and KeyInput stops here
  // instead of going down.
  if (!hit) focusState = kFocusSelf;
}

// Children are tested at the release point, wherever the press was. Focus does not change.
void UiWindow::MouseUp(int x, int y) {
  OnRelease(x, y);
  for (int child : children) {
    UiWindow* w = ChildWindow(child);
    if (w && w->visible && w->HitTest(x, y)) w->MouseUp(x, y);
  }
}

void UiWindow::KeyInput(int character, int key) {
  if (focusState == kFocusSelf) {
    OnKey(character, key);
    return;
  }
  for (int child : children) {
    UiWindow* w = ChildWindow(child);
    if (w && w->GetState() != kFocusNone) w->KeyInput(character, key);
  }
}

void UiWindow::Draw(GraphicsDevice& device) {
  // Returning here hides the whole subtree, whatever the children's own flags say.
  if (!visible) return;
  float clipLeft = left, clipTop = top, clipRight = right, clipBottom = bottom;
  if (parent) {
    // Example: a window from 90 to 150 in a parent that ends at 120 gets a viewport 30 wide.
    clipLeft = std::max(clipLeft, parent->left);
    clipTop = std::max(clipTop, parent->top);
    clipRight = std::min(clipRight, parent->right);
    clipBottom = std::min(clipBottom, parent->bottom);
  }
  const int l = static_cast<int>(clipLeft), t = static_cast<int>(clipTop);
  const int r = static_cast<int>(clipRight), b = static_cast<int>(clipBottom);
  // A window wholly outside its parent has nothing to show, but its own
  // children are clipped against it alone and may still be seen.
  if (r > l && b > t) {
    device.SetViewport(l, t, r - l, b - t);
    DrawSelf(device);
  }
  for (int child : children)
    if (UiWindow* w = ChildWindow(child)) w->Draw(device);
  if (parent) {
    const int pl = static_cast<int>(parent->left), pt = static_cast<int>(parent->top);
    device.SetViewport(pl, pt, static_cast<int>(parent->right) - pl,
                       static_cast<int>(parent->bottom) - pt);
  }
}

int UiWindow::LoadSkinTexture(std::string_view section, std::string_view imageKey,
                              std::string_view alphaKey) const {
  if (!renderer) return -1;
  const std::string image = IniFile::ReadString(kSkinFile, section, imageKey);
  const std::string alpha = IniFile::ReadString(kSkinFile, section, alphaKey);
  return renderer->Textures().FindOrLoad(image, alpha);
}

int UiWindow::LoadSkinFont(std::string_view face) const {
  return fonts ? fonts->GetOrCreate(face, 8) : 0;
}

void UiWindow::DrawText(float x, float y, bool centred, uint32_t colour,
                        std::string_view text) const {
  if (fonts) fonts->DrawText(font, x, y, centred, colour, text);
}

namespace {

void DrawImage(GraphicsDevice& device, int texture, const UiWindow& w, bool stretched) {
  device.DrawScreenRect(static_cast<int>(w.Left()), static_cast<int>(w.Top()),
                        static_cast<int>(w.Right()), static_cast<int>(w.Bottom()), texture,
                        stretched, 255);
}

}  // namespace

UiButton::UiButton() { caption = "No Name"; }

void UiButton::LoadSkin() {
  background = LoadSkinTexture("button", "normal_background", "normal_background_a");
  pressedBackground = LoadSkinTexture("button", "pressed_background", "pressed_background_a");
  font = LoadSkinFont(IniFile::ReadString(kSkinFile, "button", "font"));
}

void UiButton::OnPress(int, int) {
  pressed = true;
  RaiseEvent(kUiEventPressed, {}, 0, 0);
}

void UiButton::DrawSelf(GraphicsDevice& device) {
  DrawImage(device, pressed ? pressedBackground : background, *this, true);
  const int l = static_cast<int>(left), t = static_cast<int>(top);
  const int cx = l + (static_cast<int>(right) - l) / 2;
  const int cy = t + (static_cast<int>(bottom) - t) / 2;
  DrawText(static_cast<float>(cx), static_cast<float>(cy), true, 0xFFFFFFFF, caption);
  // Drawing ends the pressed look, not the release, so even a very short click is seen.
  pressed = false;
}

UiTitleBar::UiTitleBar() = default;

void UiTitleBar::LoadSkin() {
  titleImage = LoadSkinTexture("general", "title", "title_a");
  font = LoadSkinFont(IniFile::ReadString(kSkinFile, "general", "font"));
}

void UiTitleBar::DrawSelf(GraphicsDevice& device) {
  const int l = static_cast<int>(left), t = static_cast<int>(top), r = static_cast<int>(right);
  // The strip's height is fixed, whatever the bar's own bottom edge; the title is centred 7 pixels
  // down.
  device.DrawScreenRect(l, t, r, t + kHeight, titleImage, false, 255);
  DrawText(static_cast<float>(l + (r - l) / 2), static_cast<float>(t + kHeight / 2), true,
           0xFFFFFFFF, title);
}

UiTextBox::UiTextBox() { titleBar.identifier = "IDTITLEBAR"; }

UiTextBox::~UiTextBox() {
  // The table still names the embedded bar; it goes with this box.
  if (table && titleBar.slot > 0 && (*table)[static_cast<size_t>(titleBar.slot)] == &titleBar)
    (*table)[static_cast<size_t>(titleBar.slot)] = nullptr;
}

void UiTextBox::LoadSkin() {
  font = LoadSkinFont("tahoma");
  background = LoadSkinTexture("consolebox", "background", "background_a");
  inactiveBackground = LoadSkinTexture("consolebox", "inactive_background", "inactive_background_a");
  // Loading the skin again must not register the bar twice.
  if (table && titleBar.slot < 0)
    AddWindowToTable(*table, titleBar, slot, false, renderer, fonts);
}

void UiTextBox::DrawSelf(GraphicsDevice& device) {
  DrawImage(device, focusState != kFocusNone ? background : inactiveBackground, *this, false);
}
