// The in-game window framework: windows in a tree of slot numbers, pointer and
// key routing along the focus path, clipped drawing, and the event record
// through which windows report clicks and text lines to the application.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class GraphicsDevice;
class FontTable;
class UiWindow;

// The skin every window takes its images and fonts from.
inline constexpr std::string_view kSkinFile = "..\\art\\ui\\userinterface.ini";

inline constexpr int kUiWindowSlots = 1024;
using UiWindowTable = std::array<UiWindow*, kUiWindowSlots>;

enum UiEventType : int {
  kUiEventPressed = 0,  // a button went down
  kUiEventTextLine = 1  // the console took a line; text ends with a line feed
};

struct UiEvent {
  std::string identifier;  // the sender's, copied
  UiWindow* sender = nullptr;
  int type = 0;
  std::string text;  // first parameter of a text-line event
  int first = 0;     // first parameter of every other event
  int second = 0;
};

using UiCallback = std::function<int(const UiEvent&)>;

struct UiRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Puts a window into the first free slot 1..1023 of the table as a child of
// the window in parentSlot and initialises it over the parent's relative
// rectangle. The slot, or -1 when the table is full (the window is then
// neither stored nor initialised).
int AddWindowToTable(UiWindowTable& table, UiWindow& window, int parentSlot, bool owned,
                     GraphicsDevice* renderer, FontTable* fonts);

// Focus states.
inline constexpr int kFocusNone = 0;
inline constexpr int kFocusChild = 1;  // a child holds the focus
inline constexpr int kFocusSelf = 2;

class UiWindow {
 public:
  UiWindow();

  // Operations in their fixed slot order.
  virtual void LoadSkin() {}
  virtual void ReleaseSkin() {}
  virtual void OnRectChanged(float x, float y, float width, float height);
  virtual void OnPress(int x, int y);
  virtual void OnRelease(int x, int y);
  virtual void OnKey(int character, int key);
  virtual void DrawSelf(GraphicsDevice& renderer);
  virtual ~UiWindow() = default;
  virtual int GetState() const { return focusState; }
  virtual void SetState(int state) { focusState = state; }
  virtual void AddChild(int slot) { children.push_back(slot); }
  virtual void RemoveChild(int slot);
  virtual int ChildAt(int position) const;
  virtual int ChildCount() const { return static_cast<int>(children.size()); }
  virtual void SetCallback(const UiCallback& callback);
  virtual void RaiseEvent(int type, std::string_view text, int first, int second);
  virtual bool HitTest(int x, int y) const;
  virtual void Init(UiWindowTable* table, GraphicsDevice* renderer, FontTable* fonts,
                    const UiRect& rect, UiWindow* parent);
  virtual void Close();
  virtual void SetRect(float x, float y, float width, float height);
  virtual void MouseDown(int x, int y);
  virtual void MouseUp(int x, int y);
  virtual void KeyInput(int character, int key);
  virtual void Draw(GraphicsDevice& renderer);

  UiWindow(const UiWindow&) = delete;
  UiWindow& operator=(const UiWindow&) = delete;

  float Left() const { return left; }
  float Top() const { return top; }
  float Right() const { return right; }
  float Bottom() const { return bottom; }
  // Rectangle relative to the parent's top-left corner.
  float RelativeX() const { return relX; }
  float RelativeY() const { return relY; }
  float RelativeRight() const { return relRight; }
  float RelativeBottom() const { return relBottom; }

  bool visible = true;
  std::string identifier = "noname";
  int slot = -1;
  std::string caption;
  bool ownedByTable = true;

  UiWindow* Parent() const { return parent; }
  int Font() const { return font; }
  int Background() const { return background; }
  const std::vector<int>& Children() const { return children; }
  const UiCallback& Callback() const { return callback; }

 protected:
  // The window in a child slot, or null for a slot that is no longer filled.
  UiWindow* ChildWindow(int slot) const;
  // Texture slot of a skin image with its alpha map; -1 when it does not load.
  int LoadSkinTexture(std::string_view section, std::string_view imageKey,
                      std::string_view alphaKey) const;
  // Font slot of a face at size 8.
  int LoadSkinFont(std::string_view face) const;
  // Draws text in this window's font, centred on (x, y) or from there.
  void DrawText(float x, float y, bool centred, uint32_t colour, std::string_view text) const;

  UiCallback callback;
  float left = 0, top = 0, right = 0, bottom = 0;
  float relX = 0, relY = 0, relRight = 0, relBottom = 0;
  int focusState = kFocusNone;
  UiWindow* parent = nullptr;
  std::vector<int> children;
  GraphicsDevice* renderer = nullptr;
  FontTable* fonts = nullptr;
  int background = -1;
  int font = 0;
  UiWindowTable* table = nullptr;
};

// A push button: reports a click as the pointer goes down and shows its
// pressed image for the one frame that follows.
class UiButton : public UiWindow {
 public:
  UiButton();
  void LoadSkin() override;
  void OnPress(int x, int y) override;
  void DrawSelf(GraphicsDevice& renderer) override;

  bool pressed = false;
  int PressedBackground() const { return pressedBackground; }

 private:
  int pressedBackground = -1;
};

// A 15-pixel strip along a window's top with a centred title.
class UiTitleBar : public UiWindow {
 public:
  static constexpr int kHeight = 15;
  UiTitleBar();
  void LoadSkin() override;
  void DrawSelf(GraphicsDevice& renderer) override;

  std::string title = "No Title";

 private:
  int titleImage = -1;
};

// A framed box that changes its background with the focus, with a title bar.
class UiTextBox : public UiWindow {
 public:
  UiTextBox();
  ~UiTextBox() override;
  void LoadSkin() override;
  void DrawSelf(GraphicsDevice& renderer) override;

  UiTitleBar titleBar;

 private:
  int inactiveBackground = -1;
};
