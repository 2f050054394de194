/*
 * Runs an ImGui context of its own on SDL input. HandleEvent collects pointer, buttons and wheel
 * in members but writes keys and text straight to ImGui. BeginFrame hands the collected input over
 * and starts a frame, EndFrame turns it into draw data, and Draw sends that to OpenGL. BeginFrame
 * and EndFrame need an open context and do not test for one, while the other calls do nothing, or
 * answer no, when it is closed.
 */
#include "editor/editor_gui.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

namespace {

const char* GetClipboard(void*) {
  // SDL hands out a copy that the caller frees: keep the last one.
  static char* text = nullptr;
  // The text returned last time dies here, so it is good only until the next call. On the first
  // call the pointer is null, which SDL_free accepts.
  SDL_free(text);
  text = SDL_GetClipboardText();
  return text;
}

void SetClipboard(void*, const char* text) { SDL_SetClipboardText(text); }

}  // namespace

EditorGui::~EditorGui() { Close(); }

void EditorGui::Open(bool withGl) {
  // A second Open changes nothing, not even withGl, until Close has run.
  if (context) return;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the panels sit where the editor puts them
  io.LogFilename = nullptr;
  // The game hides the system's pointer: ImGui draws its own.
  io.MouseDrawCursor = true;
  io.GetClipboardTextFn = GetClipboard;
  io.SetClipboardTextFn = SetClipboard;
  const std::pair<int, int> keys[] = {
      {ImGuiKey_Tab, SDL_SCANCODE_TAB},         {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
      {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
      {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},   {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
      {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN}, {ImGuiKey_Home, SDL_SCANCODE_HOME},
      {ImGuiKey_End, SDL_SCANCODE_END},           {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
      {ImGuiKey_Delete, SDL_SCANCODE_DELETE},     {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
      {ImGuiKey_Space, SDL_SCANCODE_SPACE},       {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
      {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},     {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
      {ImGuiKey_A, SDL_SCANCODE_A},               {ImGuiKey_C, SDL_SCANCODE_C},
      {ImGuiKey_V, SDL_SCANCODE_V},               {ImGuiKey_X, SDL_SCANCODE_X},
      {ImGuiKey_Y, SDL_SCANCODE_Y},               {ImGuiKey_Z, SDL_SCANCODE_Z},
  };
  // KeyMap says which entry of KeysDown stands for an ImGui key. HandleEvent indexes KeysDown by
  // scancode, so the map must hold scancodes too.
  for (auto [key, scancode] : keys) io.KeyMap[key] = scancode;
  ImGui::StyleColorsDark();
  ImGui::GetStyle().Alpha = 0.94f;
  gl = withGl;
  if (gl) {
    ImGui_ImplOpenGL3_Init("#version 330 core");
  } else {
    io.Fonts->Build();  // what the renderer would have done on its first frame
  }
  // Input left from an earlier opening would otherwise show up as a held button or a wheel turn in
  // the first frame.
  held = pressed = {};
  wheel = worldWheel = 0;
  framed = false;
  // Gives back the context that was current before; the methods that need this one select it
  // themselves.
  if (previous) ImGui::SetCurrentContext(previous);
}

void EditorGui::Close() {
  if (!context) return;
  ImGui::SetCurrentContext(context);
  // The renderer's shutdown works on the current context, so it comes before that context is
  // destroyed.
  if (gl) ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(context);
  context = nullptr;
}

void EditorGui::HandleEvent(const SDL_Event& e) {
  if (!context) return;
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  auto button = [](uint8_t sdl) {
    // Other buttons, such as the side ones, give -1 and are ignored apart from their position.
    return sdl == SDL_BUTTON_LEFT ? 0 : sdl == SDL_BUTTON_RIGHT ? 1 : sdl == SDL_BUTTON_MIDDLE ? 2 : -1;
  };
  switch (e.type) {
    case SDL_MOUSEMOTION:
      mouseX = static_cast<float>(e.motion.x);
      mouseY = static_cast<float>(e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      mouseX = static_cast<float>(e.button.x);
      mouseY = static_cast<float>(e.button.y);
      if (int i = button(e.button.button); i >= 0) {
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        held[static_cast<size_t>(i)] = down;
        if (down) pressed[static_cast<size_t>(i)] = true;
      }
      break;
    case SDL_MOUSEWHEEL:
      // Turns add up, since several wheel events can arrive between two frames.
      wheel += static_cast<float>(e.wheel.y);
      break;
    case SDL_TEXTINPUT:
      io.AddInputCharactersUTF8(e.text.text);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const int scancode = e.key.keysym.scancode;
      if (scancode >= 0 && scancode < static_cast<int>(IM_ARRAYSIZE(io.KeysDown)))
        io.KeysDown[scancode] = e.type == SDL_KEYDOWN;
      const SDL_Keymod mod = static_cast<SDL_Keymod>(e.key.keysym.mod);
      // The modifiers come from the state SDL sends with each key event, not from tracking their
      // own presses.
      io.KeyShift = (mod & KMOD_SHIFT) != 0;
      io.KeyCtrl = (mod & KMOD_CTRL) != 0;
      io.KeyAlt = (mod & KMOD_ALT) != 0;
      break;
    }
    default:
      break;
  }
}

void EditorGui::BeginFrame(int width, int height, float dt) {
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  // ImGui needs a time step above zero, so a zero or negative one becomes a sixtieth of a second.
  io.DeltaTime = dt > 0 ? dt : 1.0f / 60;
  io.MousePos = ImVec2(mouseX, mouseY);
  // A click that goes down and up between two frames leaves held false but pressed true, so ImGui
  // still sees the button down for one frame.
  for (size_t i = 0; i < held.size(); ++i) io.MouseDown[i] = held[i] || pressed[i];
  pressed = {};
  io.MouseWheel = wheel;
  // Overwritten each frame, so turns that TakeWheel did not collect are dropped, not carried over.
  worldWheel = wheel;
  wheel = 0;
  if (gl) ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
}

void EditorGui::EndFrame() {
  // Does not select the context itself, so the one BeginFrame selected must still be current.
  ImGui::Render();
  framed = true;
}

void EditorGui::Draw() {
  // Before the first EndFrame there is no draw data to show.
  if (!context || !gl || !framed) return;
  ImGui::SetCurrentContext(context);
  if (ImDrawData* data = ImGui::GetDrawData(); data && data->Valid)
    ImGui_ImplOpenGL3_RenderDrawData(data);
}

bool EditorGui::WantsMouse() const {
  if (!context) return false;
  ImGui::SetCurrentContext(context);
  // ImGui works this out in NewFrame, so the answer dates from the last BeginFrame.
  return ImGui::GetIO().WantCaptureMouse;
}

bool EditorGui::WantsKeyboard() const {
  if (!context) return false;
  ImGui::SetCurrentContext(context);
  return ImGui::GetIO().WantCaptureKeyboard;
}

float EditorGui::TakeWheel() {
  // While the pointer belongs to a panel the turn scrolls that panel and the world gets 0. Either
  // way it is used up, so a second call in the same frame returns 0.
  const float w = WantsMouse() ? 0 : worldWheel;
  worldWheel = 0;
  return w;
}
