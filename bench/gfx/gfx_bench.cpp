// A frame as the game draws its heaviest screens, offscreen at 1152 x 864:
// 500 textured screen rectangles, 50 lines of text and an indexed mesh of
// 64 000 triangles lit by two lights. Reports frames per second, the ratio to
// a frame that only clears and presents (measured in the same run), and how
// many programs were compiled after the first frame (there should be none).
//
//   SDL_VIDEODRIVER=offscreen build/bench/bench_gfx [frames]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/graphics_device.h"
#include "ui/font2d.h"

namespace {

// Builds a device, a grid mesh, a blank texture and a font once, then times equal numbers of empty
// and full frames. A full frame draws the mesh lit and depth-tested, then turns both states off
// for the rectangles and text, so each pass sets them again at its start. The compile count is
// read after the first full frame, and a few more frames of both kinds run before the clocks
// start. The exit code is 0 when nothing was compiled after that first frame, 2 when something
// was, and 1 when the device or buffers failed.
constexpr int kWidth = 1152;
constexpr int kHeight = 864;
constexpr int kGridX = 161;  // 160 x 200 quads = 64 000 triangles
// The grid has 161 x 201 = 32 361 vertices. The indices are 16 bits wide, so a larger grid must
// stay within 65 536.
constexpr int kGridZ = 201;

// The order of the fields has to match the format given to mesh.Init, position and then normal,
// and its size is passed there as the stride.
struct MeshVertex {
  float x, y, z, nx, ny, nz;
};

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number; raising it to 1 keeps the rates below from being
  // worked out over no frames.
  int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  GraphicsDevice device;
  DisplayMode mode{kWidth, kHeight, 32, 60, 0, 0};
  if (device.Create(nullptr, mode, 1000.0f) != 0) {
    std::fprintf(stderr, "no OpenGL device: %s\n", device.ErrorText().c_str());
    return 1;
  }
  RenderBackend& b = device.Backend();

  VertexBuffer mesh;
  IndexBuffer indices;
  const int quads = (kGridX - 1) * (kGridZ - 1);
  if (!mesh.Init(&device, kFvfXyz | kFvfNormal, sizeof(MeshVertex), kGridX * kGridZ, false, false,
                 PrimitiveType::TriangleList) ||
      !indices.Init(&device, quads * 6)) {
    std::fprintf(stderr, "buffers failed\n");
    return 1;
  }
  auto* v = static_cast<MeshVertex*>(mesh.Lock());
  for (int z = 0; z < kGridZ; ++z) {
    for (int x = 0; x < kGridX; ++x) {
      // A wave of at most 2 units up or down, centred on the origin: x runs from -80 to 80 and z
      // from -100 to 100. The normals all point straight up, whatever the slope.
      float h = 2.0f * std::sin(x * 0.2f) * std::cos(z * 0.15f);
      *v++ = {x - 80.0f, h, z - 100.0f, 0, 1, 0};
    }
  }
  mesh.Unlock();
  uint16_t* ix = indices.Lock();
  for (int z = 0; z + 1 < kGridZ; ++z) {
    for (int x = 0; x + 1 < kGridX; ++x) {
      // Vertices were written row by row, so (x, z) is number z * 161 + x. The first quad has
      // corners 0, 1, 161 and 162 and gives the triangles 0, 161, 1 and 1, 161, 162.
      uint16_t i = static_cast<uint16_t>(z * kGridX + x);
      uint16_t right = static_cast<uint16_t>(i + 1), up = static_cast<uint16_t>(i + kGridX);
      uint16_t diag = static_cast<uint16_t>(up + 1);
      *ix++ = i, *ix++ = up, *ix++ = right;
      *ix++ = right, *ix++ = up, *ix++ = diag;
    }
  }
  indices.Unlock();

  int slot = device.Textures().FindOrCreateBlank("bench rectangle", {}, 64, 64);
  Font2D font("Tahoma", 10, 0);
  std::string error;
  // The steps run in this order and stop at the first that fails. The run then goes on without
  // text, and the printed result says so.
  bool text = font.Rasterize(b.MaxTextureSize(), error) &&
              font.CreateDeviceObjects(device, error) == 0 &&
              font.RestoreDeviceObjects(error) == 0;
  if (!text) std::fprintf(stderr, "font unavailable (%s): no text drawn\n", error.c_str());

  Light sun;
  sun.type = LightType::Directional;
  sun.diffuse = {0.8f, 0.8f, 0.7f, 1};
  sun.direction = Normalize({0, -10, -1});
  Light lamp;
  lamp.type = LightType::Point;
  lamp.diffuse = {1, 0.5f, 0.2f, 1};
  lamp.position = {0, 10, 0};
  lamp.range = 100;
  lamp.attenuation1 = 0.05f;
  Material material;
  material.diffuse = material.ambient = {1, 1, 1, 1};

  const std::string line = "The quick brown fox jumps over the lazy dog 0123456789 (frame text)";
  auto fullFrame = [&] {
    device.Clear();
    device.BeginScene();
    device.SetFieldOfView(60);
    device.SetViewTransform(LookAtLH({0, 60, -140}, {0, 0, 0}, {0, 1, 0}), true);
    device.SetWorldTransform(Mat4{});
    b.SetRenderState(RenderState::ZEnable, 1);
    b.SetRenderState(RenderState::Lighting, 1);
    b.SetRenderState(RenderState::AlphaBlendEnable, 0);
    b.SetLight(0, sun);
    b.SetLight(1, lamp);
    b.LightEnable(0, true);
    b.LightEnable(1, true);
    b.SetMaterial(material);
    device.SetTextureByIndex(-1, 0);
    device.DrawBuffers(mesh, &indices, PrimitiveType::TriangleList, 0, 0);
    b.SetRenderState(RenderState::Lighting, 0);
    b.SetRenderState(RenderState::ZEnable, 0);
    for (int i = 0; i < 500; ++i) {
      // The remainders scatter the rectangles yet keep them whole on the screen: x is at most 1111
      // and y at most 833, before adding 40 and 30. Rectangle 31 lands at x = 1147 - 1112 = 35, y
      // = 1643 - 834 = 809.
      int x = (i * 37) % (kWidth - 40), y = (i * 53) % (kHeight - 30);
      device.DrawScreenRect(x, y, x + 40, y + 30, slot, i % 2 == 0, 200);
    }
    b.SetRenderState(RenderState::AlphaBlendEnable, 0);
    if (text) {
      // Lines are 16 pixels apart, so the last starts at 8 + 49 * 16 = 792, still above the bottom
      // edge at 864.
      for (int i = 0; i < 50; ++i) font.DrawText(8, 8 + i * 16.0f, 0xFFFFFFFF, line);
    }
    device.EndScene();
    device.Present();
  };
  auto emptyFrame = [&] {
    device.Clear();
    device.Present();
  };

  fullFrame();
  uint64_t compiledAfterFirst = b.Stats().programCompilations;
  for (int i = 0; i < 3; ++i) fullFrame();
  for (int i = 0; i < 3; ++i) emptyFrame();

  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) emptyFrame();
  double emptySeconds = Seconds(start);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) fullFrame();
  double fullSeconds = Seconds(start);

  double fullFps = frames / fullSeconds, emptyFps = frames / emptySeconds;
  std::printf("renderer: %s, %dx%d, %d frames each\n", std::string(b.Name()).c_str(), kWidth,
              kHeight, frames);
  std::printf("full frame (500 rectangles, %s, 64000 lit triangles): %.1f fps\n",
              text ? "50 lines of text" : "no text", fullFps);
  std::printf("clear + present only: %.1f fps\n", emptyFps);
  // The frame counts are equal, so this is the full time divided by the empty time: 2000 fps empty
  // against 100 fps full prints 20.
  std::printf("full frame costs %.2f clear-and-present frames\n", emptyFps / fullFps);
  std::printf("programs compiled after frame 1: %llu (programs in all: %llu)\n",
              static_cast<unsigned long long>(b.Stats().programCompilations - compiledAfterFirst),
              static_cast<unsigned long long>(b.Stats().programCompilations));
  return b.Stats().programCompilations == compiledAfterFirst ? 0 : 2;
}
