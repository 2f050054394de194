// The graphics device: display modes, device creation over a RenderBackend,
// projection, view frustum and culling tests, viewport, clearing, the polygon
// counter, the draw call of the geometry wrappers, the transparent queue and
// the "debug.txt" error report. The application object derives from it.
//
// Raw drawing state (render and stage states, lights, material, transforms,
// shaders, state blocks) is set on Backend(), which always exists: a Null back
// end until Create opens the chosen one.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/index_buffer.h"
#include "math/math3d.h"
#include "render/render_backend.h"
#include "render/text_printer.h"
#include "render/texture_cache.h"
#include "render/vertex_buffer.h"

struct SDL_Window;

struct DisplayMode {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t refreshRate = 0;
  uint8_t fullScreen = 0;
  uint8_t hardwareVertexShaders = 0;
};

// Results of the sphere and box tests.
inline constexpr int kCullOutside = 0;
inline constexpr int kCullIntersecting = 1;
inline constexpr int kCullInside = 2;

// Frustum plane order.
enum FrustumPlane { kPlaneLeft, kPlaneRight, kPlaneTop, kPlaneBottom, kPlaneNear, kPlaneFar };

// Vertex of the screen rectangles and text: pre-transformed, 28 bytes.
struct ScreenVertex {
  float x, y, z, rhw;
  PackedColor color;
  float u, v;
};
inline constexpr uint32_t kFvfScreenVertex = kFvfXyzRhw | kFvfDiffuse | kFvfTex1;

struct TransparentEntry {
  Mat4 world;
  VertexBuffer* vertices = nullptr;
  IndexBuffer* indices = nullptr;
  float distance = 0;
};

class GraphicsDevice {
 public:
  GraphicsDevice();
  virtual ~GraphicsDevice();
  GraphicsDevice(const GraphicsDevice&) = delete;
  GraphicsDevice& operator=(const GraphicsDevice&) = delete;

  // --- Display modes (usable before any device exists) ---
  // SDL's modes of display 0, or a fixed list of common modes when it reports
  // none (headless): 640x480 to 1920x1080, 16 and 32 bits, 60 Hz.
  int ModeCount();
  DisplayMode ModeByIndex(int index);
  // Index of the mode with the smallest |dw| + |dh| + |dbits| (first exact match wins).
  int ClosestMode(const DisplayMode& wanted);

  // --- Device ---
  // The back end Create opens; OpenGL by default. Chosen once, before the
  // first Create: buffers and shaders belong to the back end that made them.
  void SelectRenderer(RendererKind kind) { rendererKind = kind; }
  RendererKind Renderer() const { return rendererKind; }
  // Vertical sync, for the device there is and those created from now on.
  void SetVsync(bool on);
  // The interface, HUD and overlay texts are laid out for a screen 768 lines
  // high; on a taller one they grow with it, unless scaling is off (1:1).
  static constexpr int kLayoutHeight = 768;
  void SetInterfaceScaling(bool on) { scaleInterface = on; }
  float InterfaceScale() const {
    return scaleInterface && displayMode.height > kLayoutHeight
               ? static_cast<float>(displayMode.height) / kLayoutHeight
               : 1.0f;
  }
  // window: created with SDL_WINDOW_OPENGL, or nullptr for a window of the
  // device's own (tests, bench). 0 on success, 1 on failure (ErrorText says why).
  int Create(SDL_Window* window, const DisplayMode& wanted, float farPlane);
  bool HasDevice() const { return hasDevice; }
  const std::string& ErrorText() const { return errorText; }
  void Release();
  RenderBackend& Backend() { return *backend; }
  const RenderBackend& Backend() const { return *backend; }
  const DisplayMode& Mode() const { return displayMode; }
  int DisplayWidth() const { return displayMode.width; }
  int DisplayHeight() const { return displayMode.height; }
  // 0: software (or no device); 1: no vertex shaders; 2: vs 1.0; 3: vs 1.1 or higher.
  int VertexProcessingLevel() const { return vertexProcessingLevel; }

  // Presents the whole back buffer and resets the polygon counter. Every
  // caller presents the whole buffer, and neither back end loses its device.
  void Present(bool whole = true);
  // Scene brackets as the drawing code calls them; our back ends need none.
  void BeginScene() {}
  void EndScene() {}
  // Depth to 1.0 and, unless depthOnly, the target to the opaque clear colour.
  void Clear(bool depthOnly = false);
  void SetClearColor(int red, int green, int blue);
  // Clamped to the display.
  void SetViewport(int x, int y, int width, int height);

  // --- Projection and frustum ---
  void SetFarPlane(float value);
  void SetFieldOfView(int degrees);
  int FieldOfView() const { return fieldOfView; }
  int FarPlane() const { return farPlane; }
  void SetWorldTransform(const Mat4& m);
  void SetViewTransform(const Mat4& m, bool refreshFrustum);
  void RefreshFrustum();
  const std::array<Plane, 6>& FrustumPlanes() const { return frustum; }
  int SphereTest(Vec3 centre, float radius) const;
  int BoxTest(Vec3 minimum, Vec3 maximum) const;
  // Whether the fog hides all of a box or sphere: linear fog is whole from
  // the fog's end on, in the eye's depth, so what lies wholly beyond it and
  // no higher than the eye draws in the fog's colour over the sky's, which
  // is the fog's colour at and below the horizon. False while fog is off.
  bool HiddenInFog(Vec3 minimum, Vec3 maximum) const;
  bool HiddenInFog(Vec3 centre, float radius) const;

  // --- Drawing ---
  // With a texture slot: that texture on stage 0; without: the default material.
  void BindSurface(std::optional<int> textureSlot);
  void SetTextureByIndex(int slot, int stage) { textures.SetTextureBySlot(slot, stage); }
  // count 0: all primitives. Adds to the polygon counter.
  void DrawBuffers(VertexBuffer& vertices, IndexBuffer* indices, PrimitiveType type, int first,
                   int count);
  // Software vertex processing for fixed-function drawing (vertexShader false)
  // or for drawing with a vertex shader.
  void SelectVertexProcessing(bool vertexShader);
  // Textured screen rectangle in pixels; stretched, or repeated at the image's
  // size; tinted by the colour (slot -1: the colour alone).
  void DrawScreenRect(int left, int top, int right, int bottom, int slot, bool stretch,
                      int alpha, PackedColor tint = 0xFFFFFF);

  int PolygonCount() const { return polygonCount; }
  void AddPolygons(int count) { polygonCount += count; }

  // --- Transparent meshes, drawn back to front after the opaque scene ---
  void QueueTransparentMesh(VertexBuffer* vertices, Vec3 eye, const Mat4& world,
                            Vec3 objectPosition, IndexBuffer* indices);
  void DrawTransparentQueue();
  const std::list<TransparentEntry>& TransparentQueue() const { return transparentQueue; }

  // --- Text: the fonts belong to the application, which hands them over here ---
  void SetTextPrinter(TextPrinter* printer) { textPrinter = printer; }
  // Draws text in a face and size; nothing until the application gave its fonts.
  void PrintText(std::string_view face, int size, float x, float y, bool centred,
                 PackedColor colour, std::string_view text) {
    if (textPrinter) textPrinter->Print(face, size, x, y, centred, colour, text);
  }

  // --- Textures, errors, screenshots ---
  TextureCache& Textures() { return textures; }
  // Appends text, the code's description and a line feed to "debug.txt".
  void ReportError(int32_t code, std::string_view text);
  // Writes "..\screenshots\" + name + ".bmp" and the 100 x 75 preview
  // "..\screenshots\_" + name + ".bmp" of the frame the next Present shows,
  // read from the back buffer just before the swap: both or neither. False
  // (with why) when there is nothing to capture.
  bool TakeScreenshot(std::string_view name, std::string& why);
  // What the last Present could not save, one line each ("ss0001 not saved:
  // cannot write ..."); empty when every screenshot was written.
  const std::vector<std::string>& ScreenshotFailures() const { return screenshotFailures; }
  // The next Present reads the frame it shows into out (empty when it cannot).
  void CaptureNextFrame(Image& out) { frameCapture = &out; }

 private:
  void EnsureModes();
  void WriteScreenshots();
  void SetPerspective(float fovRadians, float aspect, float zNear, float zFar);
  void ApplyDefaultStates();

  std::unique_ptr<RenderBackend> backend;
  RendererKind rendererKind = RendererKind::OpenGl;
  bool hasDevice = false;
  bool vsync = false;
  bool scaleInterface = false;
  std::string errorText;
  std::vector<DisplayMode> modes;
  bool modesRead = false;
  SDL_Window* window = nullptr;
  DisplayMode displayMode;
  int vertexProcessingLevel = 0;
  TextureCache textures;
  std::array<Plane, 6> frustum{};
  int fieldOfView = 0;
  int farPlane = 0;
  int clearRed = 0, clearGreen = 0, clearBlue = 0;
  int polygonCount = 0;
  std::list<TransparentEntry> transparentQueue;
  TextPrinter* textPrinter = nullptr;
  std::vector<std::string> pendingScreenshots;
  std::vector<std::string> screenshotFailures;
  Image* frameCapture = nullptr;
};
