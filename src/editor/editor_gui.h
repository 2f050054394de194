// Dear ImGui inside the game's window: the editor's panels are laid out each
// frame from the window events the game hands over (real or replayed, so the
// pointer is the events' and not the system's), and drawn over the world
// with ImGui's OpenGL renderer. On the Null back end the panels still work;
// nothing is drawn.
#pragma once

#include <array>

union SDL_Event;
struct ImGuiContext;

class EditorGui {
 public:
  EditorGui() = default;
  ~EditorGui();
  EditorGui(const EditorGui&) = delete;
  EditorGui& operator=(const EditorGui&) = delete;

  // withGl: the game's OpenGL context is current and the panels are drawn.
  void Open(bool withGl);
  void Close();
  bool IsOpen() const { return context != nullptr; }

  // Mouse, wheel, keys and typed text.
  void HandleEvent(const SDL_Event& event);
  // A frame's panels go between these two (ImGui's calls).
  void BeginFrame(int width, int height, float dt);
  void EndFrame();
  // What EndFrame laid out, over whatever is drawn already.
  void Draw();

  // The pointer is over a panel (or dragging one), or a text box has the keys:
  // the world does not get them.
  bool WantsMouse() const;
  bool WantsKeyboard() const;
  float MouseX() const { return mouseX; }
  float MouseY() const { return mouseY; }
  // The wheel's turns since the last frame, taken by the world when the
  // pointer is not over a panel.
  float TakeWheel();

 private:
  ImGuiContext* context = nullptr;
  bool gl = false;
  bool framed = false;  // EndFrame has laid out something to draw
  float mouseX = -1, mouseY = -1;
  // A press and its release within one frame still count as a click.
  std::array<bool, 3> held{}, pressed{};
  float wheel = 0, worldWheel = 0;
};
