#include "app/launcher.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <epoxy/gl.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <numeric>

#include "app/game_settings.h"
#include "files/paths.h"
#include "render/gl_backend.h"

const std::array<LauncherProfile, 4> kLauncherProfiles = {{
    {"Radeon 8500/1600+ AMD Athlon", 1152, 864, true},
    {"GeForce3 Ti500/1.2Ghz AMD Athlon", 1024, 768, true},
    {"GeForce2 GTS/750Mhz AMD Athlon", 800, 600, false},
    {"HELP! MY COMPTAR IS SLOW!1", 512, 384, false},
}};

namespace {

constexpr const char* kDefaultLevel = "..\\maps\\canyon.ini";
// Idle, the launcher draws at most this often and, once settled, sleeps until
// an event: presenting does not always wait for the display (offscreen, some
// compositors), and a dialog nobody touches should cost nothing.
constexpr Uint32 kFrameMs = 16;
constexpr Uint32 kIdleWaitMs = 500;
constexpr int kSettleFrames = 3;  // ImGui shows what an event did a frame or two later

DisplayMode Wanted(int width, int height) {
  DisplayMode m;
  m.width = width;
  m.height = height;
  m.bitsPerPixel = 32;
  m.refreshRate = 60;
  return m;
}

}  // namespace

FlightFigures MeasureFlight(const std::vector<double>& frameSeconds) {
  FlightFigures f;
  f.frames = static_cast<int>(frameSeconds.size());
  if (frameSeconds.empty()) return f;
  std::vector<double> slowest = frameSeconds;
  std::sort(slowest.begin(), slowest.end(), std::greater<>());
  const size_t slow = std::max<size_t>(1, slowest.size() / 100);
  const double total = std::accumulate(slowest.begin(), slowest.end(), 0.0);
  const double slowTotal = std::accumulate(slowest.begin(), slowest.begin() + slow, 0.0);
  if (total > 0) f.averageFps = static_cast<double>(slowest.size()) / total;
  if (slowTotal > 0) f.lowFps = static_cast<double>(slow) / slowTotal;
  return f;
}

std::string FlightLine(const FlightFigures& f) {
  char text[96];
  std::snprintf(text, sizeof text, "test-flight frames %d average-fps %.1f low-fps %.1f", f.frames,
                f.averageFps, f.lowFps);
  return text;
}

bool FindFlightLine(const std::string& output, FlightFigures& f) {
  const size_t at = output.find("test-flight frames ");
  if (at == std::string::npos) return false;
  return std::sscanf(output.c_str() + at, "test-flight frames %d average-fps %lf low-fps %lf",
                     &f.frames, &f.averageFps, &f.lowFps) == 3;
}

int RecommendedProfile(const FlightFigures& f) {
  constexpr double kWanted = 60;
  const double measuredPixels = double(kTestFlightWidth) * kTestFlightHeight;
  for (size_t i = 0; i < kLauncherProfiles.size(); ++i) {
    const LauncherProfile& p = kLauncherProfiles[i];
    if (f.averageFps * measuredPixels / (double(p.width) * p.height) >= kWanted)
      return static_cast<int>(i);
  }
  return static_cast<int>(kLauncherProfiles.size()) - 1;
}

std::string ModeText(const DisplayMode& m) {
  char text[64];
  // A display that does not say its refresh rate reports 0: no "@ 0Hz".
  if (m.refreshRate > 0)
    std::snprintf(text, sizeof text, "%dx%d (%d BPP) @ %dHz", m.width, m.height, m.bitsPerPixel,
                  m.refreshRate);
  else
    std::snprintf(text, sizeof text, "%dx%d (%d BPP)", m.width, m.height, m.bitsPerPixel);
  return text;
}

LauncherModel::LauncherModel(GraphicsDevice& device)
    : vsync(ReadGameSettings().Get(Setting::Vsync) != 0), device(device) {
  int count = device.ModeCount();
  for (int i = 0; i < count; ++i) modeTexts.push_back(ModeText(device.ModeByIndex(i)));
  selectedMode = device.ClosestMode(Wanted(1152, 864));
  RescanLevels();
  std::snprintf(levelText.data(), levelText.size(), "%s", kDefaultLevel);
}

void LauncherModel::RescanLevels() {
  levels.clear();
  for (const std::string& name : paths::ListFiles("..\\Maps", "*.ini"))
    levels.push_back("..\\Maps\\" + name);
}

void LauncherModel::SetDefaults() {
  const LauncherProfile& p = kLauncherProfiles[static_cast<size_t>(profile)];
  selectedMode = device.ClosestMode(Wanted(p.width, p.height));
  hardwareVertexShaders = detailMap = p.shaderChecks;
}

LauncherChoice LauncherModel::Start() const {
  LauncherChoice c;
  if (!modeTexts.empty()) c.mode = device.ModeByIndex(selectedMode);
  c.windowed = windowed;
  if (windowed) c.mode.fullScreen = 0;
  c.hardwareVertexShaders = hardwareVertexShaders;
  c.mode.hardwareVertexShaders = hardwareVertexShaders;
  c.vsync = vsync;
  c.levelPath.assign(levelText.data(), strnlen(levelText.data(), kMaxLevelPath));
  return c;
}

namespace {

// Turns scripted launcher events into what a person would do, one step per
// frame. Clicks are aimed at the controls drawn in the last frame and made
// through the interface's own mouse state: the SDL back end reads the pointer
// from the system, which pushed events do not move.
class LauncherScript {
 public:
  explicit LauncherScript(const std::vector<ReplayEvent>& events) {
    for (const ReplayEvent& e : events)
      if (e.launcher) pending.push_back(e);
  }

  // Records where a control with this caption was drawn.
  void Track(const char* label) {
    if (!ImGui::IsItemVisible()) return;  // scrolled out of its list
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    drawing[label] = {a.x, a.y, b.x, b.y};
  }
  void FrameDrawn() {
    drawn.swap(drawing);
    drawing.clear();
    ++frames;
  }

  // The key and text events of this frame; false with error when a click
  // names a control that does not appear.
  bool Next(std::vector<SDL_Event>& out, std::string& error) {
    if (clickStep > 0) {
      if (++clickStep > kClickSteps) clickStep = 0;
      return true;
    }
    // Tab bars place their tabs in their second frame.
    if (pending.empty() || frames < kFramesToSettle) return true;
    const ReplayEvent& e = pending.front();
    SDL_Event ev{};
    switch (e.kind) {
      case ReplayEvent::Kind::Click: {
        auto it = drawn.find(e.text);
        if (it == drawn.end()) {
          // A page switched to shows its controls a frame or two later.
          if (++waited < kMaxWait) return true;
          error = "the launcher has no control '" + e.text + "'";
          return false;
        }
        clickX = (it->second[0] + it->second[2]) / 2;
        clickY = (it->second[1] + it->second[3]) / 2;
        clickStep = 1;
        break;
      }
      case ReplayEvent::Kind::KeyDown:
      case ReplayEvent::Kind::KeyUp:
        ev.type = e.kind == ReplayEvent::Kind::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.state = e.kind == ReplayEvent::Kind::KeyDown ? SDL_PRESSED : SDL_RELEASED;
        ev.key.keysym.scancode = static_cast<SDL_Scancode>(e.scancode);
        ev.key.keysym.sym = SDL_GetKeyFromScancode(ev.key.keysym.scancode);
        out.push_back(ev);
        break;
      case ReplayEvent::Kind::Text:
        // SDL carries typed text in pieces of at most 31 bytes.
        for (size_t i = 0; i < e.text.size(); i += 31) {
          ev.type = SDL_TEXTINPUT;
          std::snprintf(ev.text.text, sizeof ev.text.text, "%s", e.text.substr(i, 31).c_str());
          out.push_back(ev);
        }
        break;
      default:
        break;
    }
    pending.pop_front();
    waited = 0;
    return true;
  }

  // Nothing left to do: the launcher may sleep until a person acts.
  bool Done() const { return pending.empty() && clickStep == 0; }

  // After the back end has read the system's mouse: a scripted click moves
  // onto the control, presses and releases, one frame each.
  void ApplyMouse(ImGuiIO& io) const {
    if (clickStep == 0) return;
    io.MousePos = ImVec2(clickX, clickY);
    io.MouseDown[0] = clickStep == 2;
  }

 private:
  static constexpr int kClickSteps = 3;
  static constexpr int kMaxWait = 10;
  static constexpr int kFramesToSettle = 2;
  std::deque<ReplayEvent> pending;
  std::map<std::string, std::array<float, 4>> drawn, drawing;
  int frames = 0;
  int waited = 0;
  int clickStep = 0;  // 0 no click; 1 over the control, 2 pressed, 3 released
  float clickX = 0, clickY = 0;
};

enum class Outcome { Open, Start, Exit };

// A message box drawn in the launcher and centred on it: the system's own
// opens wherever the window manager puts it, half off the screen at times.
// What it says also goes to standard error, for runs without a person.
class LauncherMessage {
 public:
  // With an action, a second button of that label runs it and closes the box.
  void Show(std::string newTitle, std::string newText, std::string newActionLabel = {},
            std::function<void()> newAction = {}) {
    title = std::move(newTitle);
    text = std::move(newText);
    actionLabel = std::move(newActionLabel);
    action = std::move(newAction);
    opening = true;
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  }

  void Draw(LauncherScript& script) {
    if (title.empty()) return;
    if (opening) ImGui::OpenPopup(title.c_str());
    opening = false;
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title.c_str(), nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_NoSavedSettings))
      return;
    ImGui::TextUnformatted(text.c_str());
    if (ImGui::Button("OK", ImVec2(80, 0))) ImGui::CloseCurrentPopup();
    script.Track("OK");
    if (action) {
      ImGui::SameLine();
      if (ImGui::Button(actionLabel.c_str(), ImVec2(80, 0))) {
        action();
        ImGui::CloseCurrentPopup();
      }
      script.Track(actionLabel.c_str());
    }
    ImGui::EndPopup();
  }

 private:
  std::string title, text, actionLabel;
  std::function<void()> action;
  bool opening = false;
};

void DrawVideoPage(LauncherModel& m, LauncherScript& script) {
  ImGui::TextUnformatted("Setting Profiles:");
  ImGui::SetNextItemWidth(300);
  if (ImGui::BeginCombo("##profiles", kLauncherProfiles[static_cast<size_t>(m.profile)].text)) {
    for (int i = 0; i < static_cast<int>(kLauncherProfiles.size()); ++i)
      if (ImGui::Selectable(kLauncherProfiles[static_cast<size_t>(i)].text, m.profile == i))
        m.profile = i;
    ImGui::EndCombo();
  }
  script.Track("Setting Profiles:");
  ImGui::SameLine();
  if (ImGui::Button("Set Defaults")) m.SetDefaults();
  script.Track("Set Defaults");
  ImGui::TextUnformatted("Video Mode");
  if (ImGui::BeginListBox("##modes", ImVec2(300, 120))) {
    const auto& texts = m.ModeTexts();
    for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
      bool selected = m.selectedMode == i;
      if (ImGui::Selectable(texts[static_cast<size_t>(i)].c_str(), selected)) m.selectedMode = i;
      if (selected && ImGui::IsWindowAppearing()) ImGui::SetScrollHereY();
      script.Track(texts[static_cast<size_t>(i)].c_str());
    }
    ImGui::EndListBox();
  }
  ImGui::Checkbox("Windowed", &m.windowed);
  script.Track("Windowed");
  ImGui::Checkbox("Hardware VS (GF3/Radeon8500 only!)", &m.hardwareVertexShaders);
  script.Track("Hardware VS (GF3/Radeon8500 only!)");
  ImGui::Checkbox("Detail Map (GF3/Radeon8500 only!)", &m.detailMap);
  script.Track("Detail Map (GF3/Radeon8500 only!)");
  ImGui::Checkbox("Vertical Sync", &m.vsync);
  script.Track("Vertical Sync");
  ImGui::TextWrapped(
      "Note: If you're running on a GF2 or lower, we recommend you use the medium or low detail "
      "map. (Set on the next page)\nNote 2: Visual artifacts may occur in 16bit color.");
}

void DrawGamePage(LauncherModel& m, LauncherScript& script) {
  ImGui::TextUnformatted("Level");
  ImGui::SetNextItemWidth(280);
  ImGui::InputText("##level", m.levelText.data(), m.levelText.size());
  script.Track("Level");
  ImGui::SameLine();
  if (ImGui::BeginCombo("##levels", nullptr, ImGuiComboFlags_NoPreview)) {
    for (const std::string& level : m.Levels())
      if (ImGui::Selectable(level.c_str()))
        std::snprintf(m.levelText.data(), m.levelText.size(), "%s", level.c_str());
    ImGui::EndCombo();
  }
  // As in the original dialog, the button has no effect: the list is read once.
  ImGui::Button("Rescan for Levels");
  script.Track("Rescan for Levels");
}

// The game's own program flying the test path; its output, empty when it did
// not run.
std::string RunTestFlight(float fixedDt) {
  std::error_code ec;
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return {};
  char command[512];
  std::snprintf(command, sizeof command, "'%s' --no-launcher --windowed --mode %dx%d --test-flight",
                exe.c_str(), kTestFlightWidth, kTestFlightHeight);
  std::string line = command;
  if (fixedDt > 0) line += " --fixed-dt " + std::to_string(fixedDt);
  std::string output;
  if (FILE* run = popen(line.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, run)) > 0;) output.append(buffer, n);
    pclose(run);
  }
  return output;
}

// What the flight measured, with the recommended profile to apply.
void ShowTestResult(const std::string& output, LauncherModel& m, LauncherMessage& message) {
  FlightFigures f;
  if (!FindFlightLine(output, f)) {
    message.Show("Test System", "The test flight did not run (see the messages of the game).");
    return;
  }
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const int profile = RecommendedProfile(f);
  const char* recommended = kLauncherProfiles[static_cast<size_t>(profile)].text;
  std::printf("Test System: %s renderer %s recommended %s\n", FlightLine(f).c_str(),
              renderer ? renderer : "unknown", recommended);
  std::fflush(stdout);
  char text[512];
  std::snprintf(text, sizeof text,
                "%.0f frames a second on average, %.0f in the slowest 1 %% of frames,\n"
                "over %.0f seconds at %dx%d with vertical sync off.\n"
                "Graphics: %s\nRecommended profile: %s",
                f.averageFps, f.lowFps, static_cast<double>(kTestFlightSeconds), kTestFlightWidth,
                kTestFlightHeight, renderer ? renderer : "unknown", recommended);
  message.Show("Test System", text, "Apply", [&m, profile] {
    m.profile = profile;
    m.SetDefaults();
  });
}

void DrawBenchmarkPage(LauncherMessage& message, bool& testRequested, LauncherScript& script) {
  if (ImGui::Button("Test System")) {
    message.Show("Test System", "Flying over the level for 20 seconds...");
    testRequested = true;
  }
  script.Track("Test System");
  ImGui::TextUnformatted("Minimum System Requirements:");
  ImGui::TextUnformatted("OS: Linux (x86-64) with an X11 or Wayland desktop");
  ImGui::TextUnformatted("Graphics: OpenGL 3.3 core profile");
  ImGui::TextUnformatted("RAM: 512MB (the game takes about 300MB)");
  ImGui::TextWrapped(
      "Measured: 34 frames a second at 1024x768 with Mesa's llvmpipe (OpenGL in software) on a "
      "16-core AMD EPYC; any graphics card with an OpenGL 3.3 driver does better.");
}

Outcome DrawLauncher(LauncherModel& m, LauncherMessage& message, bool& testRequested,
                     LauncherScript& script) {
  Outcome outcome = Outcome::Open;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  ImGui::Begin("Set up device options", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings);
  if (ImGui::BeginTabBar("pages")) {
    const char* names[] = {"Video Settings", "Game Settings", "Benchmark"};
    for (int i = 0; i < 3; ++i) {
      bool open = ImGui::BeginTabItem(names[i]);
      script.Track(names[i]);
      if (!open) continue;
      m.tab = i;
      if (i == 0) DrawVideoPage(m, script);
      if (i == 1) DrawGamePage(m, script);
      if (i == 2) DrawBenchmarkPage(message, testRequested, script);
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  ImGui::SetCursorPosY(viewport->Size.y - 34);
  if (ImGui::Button("Start", ImVec2(80, 0))) outcome = Outcome::Start;
  script.Track("Start");
  ImGui::SameLine();
  if (ImGui::Button("Exit", ImVec2(80, 0))) outcome = Outcome::Exit;
  script.Track("Exit");
  message.Draw(script);
  ImGui::End();
  return outcome;
}

}  // namespace

bool RunLauncher(GraphicsDevice& device, const std::vector<ReplayEvent>& scripted, float fixedDt,
                 LauncherChoice& choice, std::string& error) {
  LauncherModel model(device);
  LauncherScript script(scripted);
  LauncherMessage message;
  // Set by "Test System": the flight runs once the frame saying so is shown.
  bool testRequested = false;
  int testWait = 0;

  constexpr int kWidth = 440, kHeight = 360;
  SDL_DisplayMode desktop{};
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    x = desktop.w / 2 - 150;
    y = desktop.h / 2 - 150;
  }
  // Closing this window must not unload the OpenGL library that the game's
  // own window loads again at once; a Null run never loads it at all.
  KeepGlLibraryLoaded();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_Window* window = SDL_CreateWindow("Set up device options", x, y, kWidth, kHeight,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (!window) {
    error = std::string("cannot open the launcher window: ") + SDL_GetError();
    return false;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    error = std::string("cannot create an OpenGL context for the launcher: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    return false;
  }
  SDL_GL_MakeCurrent(window, context);
  SDL_GL_SetSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // the launcher's choices are not stored
  ImGui::StyleColorsClassic();
  ImGui_ImplSDL2_InitForOpenGL(window, context);
  ImGui_ImplOpenGL3_Init("#version 330 core");

  Outcome outcome = Outcome::Open;
  auto handle = [&](const SDL_Event& e) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    bool escape = e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE;
    bool closed = e.type == SDL_QUIT ||
                  (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
    if (escape || closed) outcome = Outcome::Exit;
  };
  int quietFrames = 0;
  while (outcome == Outcome::Open) {
    const Uint32 frameStart = SDL_GetTicks();
    std::vector<SDL_Event> events;
    if (!script.Next(events, error)) {
      outcome = Outcome::Exit;
      break;
    }
    for (SDL_Event& e : events) SDL_PushEvent(&e);
    SDL_Event e;
    if (script.Done() && quietFrames >= kSettleFrames && SDL_WaitEventTimeout(&e, kIdleWaitMs)) {
      handle(e);
      quietFrames = 0;
    }
    while (SDL_PollEvent(&e)) {
      handle(e);
      quietFrames = 0;
    }
    ++quietFrames;
    if (outcome != Outcome::Open) break;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    script.ApplyMouse(ImGui::GetIO());
    ImGui::NewFrame();
    outcome = DrawLauncher(model, message, testRequested, script);
    script.FrameDrawn();
    ImGui::Render();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0.75f, 0.75f, 0.75f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);
    if (testRequested && ++testWait > kSettleFrames) {
      ShowTestResult(RunTestFlight(fixedDt), model, message);
      testRequested = false;
      testWait = 0;
      quietFrames = 0;
    }
    const Uint32 spent = SDL_GetTicks() - frameStart;
    if (spent < kFrameMs) SDL_Delay(kFrameMs - spent);
  }

  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  if (outcome == Outcome::Start) choice = model.Start();
  return outcome == Outcome::Start && error.empty();
}
