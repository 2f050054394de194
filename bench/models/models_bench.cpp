// Mesh loading and bullet segment tests at the sizes of a full level: 256
// meshes of 10 000 triangles, and 10 000 segments against one placed model.
//   build/bench/bench_models
// Reports ms_per_load and us_per_segment_test.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "entities/animated_model.h"
#include "entities/mesh_file.h"
#include "entities/mesh_manager.h"
#include "render/graphics_device.h"
#include "files/paths.h"

namespace {

// Times two jobs on a device with the Null renderer: loading 256 mesh files through a MeshManager,
// and testing 10 000 segments against one placed model. Both share one Fixture, built at the first
// call of Shared, which writes the same sphere under 256 names in a temporary directory and
// removes that directory at exit. Each benchmark also runs its own clock around the work, and its
// per-item counter comes from that clock.
constexpr int kMeshes = 256;
constexpr int kSegments = 10000;
// A sphere of 100 slices and 50 stacks: 10 000 triangles, 5 151 vertices.
constexpr int kSlices = 100;
constexpr int kStacks = 50;

std::string SphereMeshFile(float radius) {
  MeshFileSource::SubMesh sub;
  for (int j = 0; j <= kStacks; ++j) {
    float theta = 3.14159265f * j / kStacks;
    for (int i = 0; i <= kSlices; ++i) {
      float phi = 2 * 3.14159265f * i / kSlices;
      Vec3 n{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
      // The centre is raised by the radius so that the sphere stands on y = 0; radius 3 spans 0 to
      // 6. The last column repeats the first one's positions because its texture coordinate is 1,
      // not 0.
      sub.vertices.push_back({n * radius + Vec3{0, radius, 0}, float(i) / kSlices, float(j) / kStacks});
      sub.normals.push_back(n);
    }
  }
  for (int j = 0; j < kStacks; ++j)
    for (int i = 0; i < kSlices; ++i) {
      // A row holds 101 vertices. For j = 1, i = 2 the corners are a = 103, b = 104, c = 204 and d
      // = 205. Normals were pushed in step with vertices, so the same numbers fit both.
      int a = j * (kSlices + 1) + i, b = a + 1, c = a + kSlices + 1, d = c + 1;
      sub.triangles.push_back({{a, c, b}, {a, c, b}});
      sub.triangles.push_back({{b, c, d}, {b, c, d}});
    }
  MeshFileSource source;
  source.subMeshes.push_back(std::move(sub));
  return EncodeMeshFile(source);
}

struct Fixture {
  Fixture() {
    // The process number keeps runs at the same time out of each other's directory.
    root = std::filesystem::temp_directory_path() / ("bench-models-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    std::string bytes = SphereMeshFile(3);
    for (int i = 0; i < kMeshes; ++i) paths::WriteFileAtomic(MeshPath(i), bytes);
    device.SelectRenderer(RendererKind::Null);
    DisplayMode mode;
    mode.width = 640;
    mode.height = 480;
    mode.bitsPerPixel = 32;
    device.Create(nullptr, mode, 1000);
  }
  ~Fixture() { std::filesystem::remove_all(root); }
  std::string MeshPath(int i) const { return (root / ("mesh" + std::to_string(i) + ".s3d")).string(); }

  std::filesystem::path root;
  GraphicsDevice device;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void LoadMeshes(benchmark::State& state) {
  Fixture& f = Shared();
  MeshManager meshes(f.device);
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMeshes; ++i) benchmark::DoNotOptimize(meshes.Acquire(f.MeshPath(i), true));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Emptying the manager lets the next iteration load from the start again; it lies outside both
    // clocks.
    state.PauseTiming();
    meshes.Clear();
    state.ResumeTiming();
  }
  state.counters["ms_per_load"] = seconds * 1e3 / (double(state.iterations()) * kMeshes);
}
BENCHMARK(LoadMeshes)->Unit(benchmark::kMillisecond);

void SegmentTests(benchmark::State& state) {
  Fixture& f = Shared();
  MeshManager meshes(f.device);
  AnimatedModel model;
  std::string list = (f.root / "sphere.3da").string();
  paths::WriteFileAtomic(list, "idle\n" + f.MeshPath(0) + "\nidle\n1000\n");
  model.Load(f.device, meshes, list);
  Placement placement;
  placement.position = {50, 10, -20};
  placement.yaw = 0.7f;
  // Bullets across the model's neighbourhood: about half of them hit.
  std::vector<Segment> segments;
  // The fixed seed makes each run test the same segments. The generator relies on unsigned
  // wrap-around, and 15 of its upper bits are scaled to the range 0 to 1.
  uint32_t seed = 80000;
  auto next = [&seed] {
    seed = seed * 214013 + 2531011;
    return float((seed >> 16) & 0x7FFF) / 32767.0f;
  };
  for (int i = 0; i < kSegments; ++i) {
    Vec3 aim = placement.position + Vec3{next() * 8 - 4, next() * 8 - 1, next() * 8 - 4};
    Vec3 from = aim + Vec3{next() * 40 - 20, next() * 10, -30};
    // The aim point lies halfway along, so the segment goes on past it as far as it came: 30 units
    // in z before it and 30 after.
    segments.push_back({from, from + (aim - from) * 2});
  }
  const ModelTransform placed(PlacementMatrix(placement));
  int hits = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // Started afresh in each iteration, so the counter reports the hits of one pass and not their
    // sum.
    hits = 0;
    HitRecord hit;
    for (const Segment& s : segments) hits += model.SegmentTest(placed, s, hit);
    benchmark::DoNotOptimize(hits);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["hits"] = hits;
  state.counters["us_per_segment_test"] = seconds * 1e6 / (double(state.iterations()) * kSegments);
}
BENCHMARK(SegmentTests)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
