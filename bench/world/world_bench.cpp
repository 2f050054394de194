// Map loading (quadtree build and lightmap), a camera flying over a 256 x 256
// map with a 2 000-particle rain, the terrain's culling walk alone, the
// rain's update alone, a downpour of 32 000 drops stepped and drawn, and the
// ambience's search for running water; on the Null back end and, when a
// display (or the offscreen driver) allows, on OpenGL.
//   SDL_VIDEODRIVER=offscreen build/bench/bench_world
// A brush's worth of ground changed in place (a level editor's stroke, one
// frame of it) beside the load.
// Reports load_ms, frame_ms, leaves_per_frame, walk_ms, update_ms, draw_ms,
// search_ms and write_ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "entities/mesh_manager.h"
#include "input/clock.h"
#include "render/graphics_device.h"
#include "files/image_write.h"
#include "files/paths.h"
#include "world/particle_system.h"
#include "world/world.h"

namespace {

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Rolling hills with a river valley along z.
uint8_t Hills(int c, int r, int size) {
  float x = float(c) / size, z = float(r) / size;
  float h = 60 + 40 * std::sin(x * 12.0f) * std::cos(z * 9.0f) + 80 * std::fabs(x - 0.5f);
  return uint8_t(std::min(255.0f, std::max(0.0f, h)));
}

void WriteGrey(const std::string& path, int size, int (*f)(int, int, int)) {
  Image image;
  image.width = image.height = size;
  image.pixels.resize(size_t(size) * size * 4);
  for (int i = 0; i < size; ++i)
    for (int c = 0; c < size; ++c) {
      uint8_t b = uint8_t(f(c, size - 1 - i, size));
      uint8_t* p = &image.pixels[(size_t(i) * size + c) * 4];
      p[0] = p[1] = p[2] = b;
      p[3] = 255;
    }
  WriteImage(path, image);
}

class GameDir {
 public:
  GameDir() {
    root = std::filesystem::temp_directory_path() / ("bench-world-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "bin");
    old = std::filesystem::current_path();
    std::filesystem::current_path(root / "bin");
    // The water shader as the build lays it out beside this program.
    std::string shader;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    if (paths::ReadFile((self.parent_path() / "../dist/scripts/shaders/water.nvv").string(), shader))
      paths::WriteFileAtomic("..\\scripts\\shaders\\water.nvv", shader);
    for (int size : {128, 256}) {
      std::string s = std::to_string(size);
      WriteGrey("..\\maps\\h" + s + ".bmp", size, [](int c, int r, int n) { return int(Hills(c, r, n)); });
      WriteGrey("..\\maps\\w" + s + ".bmp", size, [](int, int, int) { return 30; });
    }
    paths::WriteFileAtomic("..\\maps\\m128.ini",
                           "[map]\nspacing=8\nquad_depth=3\nheightmap=..\\maps\\h128.bmp\n"
                           "water_heightmap=..\\maps\\w128.bmp\nweather=..\\maps\\rain.ini\n");
    paths::WriteFileAtomic("..\\maps\\m256.ini",
                           "[map]\nspacing=8\nquad_depth=4\nheightmap=..\\maps\\h256.bmp\n"
                           "water_heightmap=..\\maps\\w256.bmp\nweather=..\\maps\\rain.ini\n");
    paths::WriteFileAtomic("..\\maps\\rain.ini",
                           "[graphics]\nweather_viewing_distance=2000\nweather_fog_start=500\n"
                           "weather_fog_end=1800\nweather_sun_color_r=220\nweather_sun_color_g=220\n"
                           "weather_sun_color_b=200\nweather_wind_x=6\n"
                           "weather_particles=..\\maps\\drops.ini\n");
    paths::WriteFileAtomic("..\\maps\\drops.ini",
                           "[graphics]\nparticles=2001\nparticle_life=2500\nparticle_spawn_rate=4000\n"
                           "particle_stream_forever=1\nparticle_gravityy=-80\nparticle_speed=2\n"
                           "particle_stream_plane_width=150\nparticle_stream_plane_depth=150\n"
                           "particle_size=0.3\nparticle_collisions=1\nparticle_nodust=1\n"
                           "color_red=150\ncolor_green=150\ncolor_blue=200\n");
    // The shipped rain's drops and streaks, 32 000 of them: the pool keeps
    // its last slot free, and they spawn faster than they land.
    paths::WriteFileAtomic("..\\maps\\downpour.ini",
                           "[graphics]\nparticles=32001\nparticle_life=2500\nparticle_spawn_rate=40000\n"
                           "particle_stream_forever=1\nparticle_gravityy=-160\nparticle_speed=2\n"
                           "particle_stream_plane_width=150\nparticle_stream_plane_depth=150\n"
                           "particle_size=0.12\nparticle_collisions=1\nparticle_nodust=1\n"
                           "particle_lines=1\ncolor_red=150\ncolor_green=160\ncolor_blue=180\n");
  }
  ~GameDir() {
    std::filesystem::current_path(old);
    std::filesystem::remove_all(root);
  }

 private:
  std::filesystem::path root, old;
};

GameDir& Dir() {
  static GameDir dir;
  return dir;
}

struct Scene {
  explicit Scene(RendererKind kind) : meshes(device) {
    Dir();
    device.SelectRenderer(kind);
    DisplayMode mode;
    mode.width = 800;
    mode.height = 600;
    mode.bitsPerPixel = 32;
    ok = device.Create(nullptr, mode, 2000) == 0;
    timer.SetFixedStep(1.0f / 60);
  }
  bool Load(const char* map) {
    world.SetMessages([](std::string_view) {});
    return world.Load(&device, map, &meshes, nullptr, &timer, nullptr);
  }
  GraphicsDevice device;
  MeshManager meshes;
  FrameTimer timer;
  World world;
  bool ok = false;
};

void Load(benchmark::State& state, RendererKind kind, const char* map) {
  Scene scene(kind);
  if (!scene.ok) return state.SkipWithError("no device for this renderer");
  double ms = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    if (!scene.Load(map)) return state.SkipWithError("map did not load");
    ms += MsSince(start);
  }
  state.counters["load_ms"] = ms / state.iterations();
}

// 1 000 frames of a camera circling low over the 256 x 256 map in the rain.
void Fly(benchmark::State& state, RendererKind kind) {
  Scene scene(kind);
  if (!scene.ok || !scene.Load("..\\maps\\m256.ini")) return state.SkipWithError("no scene");
  Placement eye;
  World& w = scene.world;
  w.GetCamera().LookAt(eye);
  w.GetCamera().mode = Camera::kFirstPerson;
  w.GetCamera().pitch = 0.2f;
  float extent = float(w.GetTerrain().MapWidth() * w.GetTerrain().Spacing());
  long leaves = 0, frames = 0;
  double ms = 0;
  uint64_t compiledBefore = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    for (int f = 0; f < 1000; ++f, ++frames) {
      float t = frames * 0.004f;
      eye.position = {extent * (0.5f + 0.35f * std::cos(t)), 0, extent * (0.5f + 0.35f * std::sin(t))};
      eye.position.y = w.GroundHeight(eye.position.x, eye.position.z, false, nullptr, nullptr, nullptr) + 40;
      eye.yaw = -t;
      float dt = scene.timer.Tick();
      w.Update(dt);
      scene.device.Clear();
      w.Draw(scene.device);
      scene.device.Present();
      leaves += w.GetTerrain().LeavesDrawn();
      // Programs for the first frame's states are made once; none after.
      if (frames == 1) compiledBefore = scene.device.Backend().Stats().programCompilations;
    }
    ms += MsSince(start);
  }
  state.counters["frame_ms"] = ms / std::max<long>(frames, 1);
  state.counters["leaves_per_frame"] = double(leaves) / std::max<long>(frames, 1);
  state.counters["compiles_after_frame_1"] =
      double(scene.device.Backend().Stats().programCompilations - compiledBefore);
  state.counters["rain_alive"] = w.GetWeather().base.particles ? w.GetWeather().base.particles->liveCount : 0;
}

// The terrain pass alone: the culling walk and two indexed draws per leaf.
void TerrainWalk(benchmark::State& state) {
  // The world's load leaves its weather's far plane on the device; the walk
  // is of a terrain of its own.
  Scene scene(RendererKind::Null);
  Terrain terrain;
  std::string error;
  if (!scene.ok || !scene.Load("..\\maps\\m256.ini") ||
      !terrain.Load(&scene.device, "..\\maps\\m256.ini", error))
    return state.SkipWithError("no terrain");
  Camera camera;
  Placement eye;
  eye.position = {500, 300, 300};
  eye.yaw = 0.6f;
  camera.LookAt(eye);
  camera.mode = Camera::kFirstPerson;
  camera.pitch = 0.3f;
  scene.device.SetViewTransform(camera.ViewMatrix(0), true);
  const TerrainPass ground;
  double ms = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    terrain.Draw(ground);
    ms += MsSince(start);
  }
  state.counters["walk_ms"] = ms / state.iterations();
  state.counters["leaves"] = terrain.LeavesDrawn();
}

// 2 000 live rain particles falling onto the ground.
void RainUpdate(benchmark::State& state) {
  Scene scene(RendererKind::Null);
  if (!scene.ok || !scene.Load("..\\maps\\m256.ini")) return state.SkipWithError("no scene");
  ParticleSystem& rain = *scene.world.GetWeather().base.particles;
  rain.MoveEmitter(1000, 300, 1000);
  for (int i = 0; i < 120; ++i) rain.Update(1.0f / 60);
  double ms = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    rain.Update(1.0f / 60);
    ms += MsSince(start);
  }
  state.counters["update_ms"] = ms / state.iterations();
  state.counters["alive"] = rain.liveCount;
}

// 32 000 live drops over the 256 x 256 map: each frame's step and its
// sprites and streaks, on the Null back end (the engine's own work).
void Downpour(benchmark::State& state) {
  Scene scene(RendererKind::Null);
  if (!scene.ok || !scene.Load("..\\maps\\m256.ini")) return state.SkipWithError("no scene");
  ParticleSystem rain;
  if (!rain.Load(&scene.device, "..\\maps\\downpour.ini", &scene.world))
    return state.SkipWithError("no rain");
  rain.MoveEmitter(1000, 300, 1000);
  Camera camera;
  Placement eye;
  eye.position = {1000, 200, 900};
  camera.LookAt(eye);
  camera.mode = Camera::kFirstPerson;
  scene.device.SetViewTransform(camera.ViewMatrix(0), true);
  for (int i = 0; i < 120; ++i) rain.Update(1.0f / 60);
  double update = 0, draw = 0;
  long alive = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    rain.Update(1.0f / 60);
    Clock::time_point drawn = Clock::now();
    rain.Draw(scene.device, camera);
    update += std::chrono::duration<double, std::milli>(drawn - start).count();
    draw += MsSince(drawn);
    alive += rain.liveCount;
  }
  state.counters["update_ms"] = update / state.iterations();
  state.counters["draw_ms"] = draw / state.iterations();
  state.counters["frame_ms"] = (update + draw) / state.iterations();
  state.counters["alive"] = double(alive) / state.iterations();
}

// 11 x 11 samples (a brush of radius 40 at spacing 8) written in the middle
// of the 256 x 256 map, where four leaves meet, and rebuilt there.
void SampleWrite(benchmark::State& state, RendererKind kind) {
  Scene scene(kind);
  if (!scene.ok || !scene.Load("..\\maps\\m256.ini")) return state.SkipWithError("no scene");
  std::vector<float> values(11 * 11);
  double ms = 0;
  float height = 100;
  for (auto _ : state) {
    std::fill(values.begin(), values.end(), height += 0.5f);
    Clock::time_point start = Clock::now();
    scene.world.SetTerrainSamples(TerrainLayer::Ground, 123, 123, 11, 11, values);
    ms += MsSince(start);
  }
  state.counters["write_ms"] = ms / state.iterations();
}

// The ambience's search for running water round the listener, once a frame.
void RiverSearch(benchmark::State& state) {
  Scene scene(RendererKind::Null);
  if (!scene.ok || !scene.Load("..\\maps\\m256.ini")) return state.SkipWithError("no scene");
  const Terrain& terrain = scene.world.GetTerrain();
  float nearest = 0;
  double ms = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    nearest = DistanceToFlowingWater(terrain, {1000, 150, 1000});
    benchmark::DoNotOptimize(nearest);
    ms += MsSince(start);
  }
  state.counters["search_ms"] = ms / state.iterations();
  state.counters["nearest"] = nearest < 1e6f ? nearest : -1;
}

BENCHMARK_CAPTURE(Load, null_128, RendererKind::Null, "..\\maps\\m128.ini")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load, null_256, RendererKind::Null, "..\\maps\\m256.ini")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load, gl_256, RendererKind::OpenGl, "..\\maps\\m256.ini")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fly, null, RendererKind::Null)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Fly, gl, RendererKind::OpenGl)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(SampleWrite, null, RendererKind::Null)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SampleWrite, gl, RendererKind::OpenGl)->Unit(benchmark::kMillisecond);
BENCHMARK(TerrainWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(RainUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(Downpour)->Unit(benchmark::kMicrosecond);
BENCHMARK(RiverSearch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
