// The ground and water brushes and the height-field changes they leave in
// the history.
#include <algorithm>
#include <cmath>

#include "editor/editor_changes.h"
#include "world/world.h"

// A rectangle of one layer's samples as it was before a stroke and after it.
struct HeightChange : LevelEditor::Change {
  TerrainLayer layer = TerrainLayer::Ground;
  int col0 = 0, row0 = 0, cols = 0, rows = 0;
  // Both hold cols * rows heights, row by row from (col0, row0).
  std::vector<float> before, after;

  void Undo(LevelEditor& editor) override {
    editor.world.SetTerrainSamples(layer, col0, row0, cols, rows, before);
  }
  void Redo(LevelEditor& editor) override {
    editor.world.SetTerrainSamples(layer, col0, row0, cols, rows, after);
  }
};

namespace {

// The brush's weight at a distance: 1 at the centre easing to 0 at the radius.
float Falloff(float distance, float radius) {
  if (distance >= radius) return 0;
  // Half a cosine wave: at half the radius the cosine is 0 and the weight 0.5.
  return 0.5f * (1 + std::cos(kPi * distance / radius));
}

// -1 to 1, the same for the same sample and seed.
float SampleNoise(int col, int row, uint32_t seed) {
  // The casts to unsigned make the products wrap instead of overflowing a signed int.
  uint32_t h = uint32_t(col) * 73856093u ^ uint32_t(row) * 19349663u ^ seed * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  // The low 16 bits, 0 to 65535, divided by 32767.5 give 0 to 2, and taking 1 off centres that on
  // 0.
  return float(h & 0xFFFF) / 32767.5f - 1;
}

}  // namespace

void LevelEditor::BeginStroke(const Brush& brush) {
  // A stroke still in progress is finished first, so its changes reach the history.
  if (stroke) EndStroke();
  if (!open) return;
  stroke = std::make_unique<Stroke>();
  stroke->brush = brush;
  // The whole layer is copied, because the part the stroke will touch is not known yet.
  stroke->before = world.GetTerrain().Samples(brush.layer);
  // Fixed for the stroke, so repeated passes push a sample the same way and the bumps grow instead
  // of cancelling out.
  stroke->noiseSeed = uint32_t(changeCount) * 2654435761u + uint32_t(undo.size());
}

void LevelEditor::ApplyStroke(float x, float z, float dt) {
  if (!stroke) return;
  const Terrain& terrain = world.GetTerrain();
  const Brush& brush = stroke->brush;
  const float s = float(terrain.Spacing());
  const int width = terrain.MapWidth(), height = terrain.MapHeight();
  // Written as !(a > 0) so that NaN is turned away along with zero and negative values.
  if (!(brush.radius > 0) || !(dt > 0) || !std::isfinite(x) || !std::isfinite(z) ||
      !std::isfinite(brush.strength) || !std::isfinite(brush.height))
    return;
  // The samples within the radius, clipped to the map.
  const float r = std::min(brush.radius, s * float(std::max(width, height)));
  // Rounding inward keeps only samples inside the circle's bounds. With spacing 10, x 25 and r 12
  // the limits are 1.3 and 3.7, so columns 2 and 3 are taken.
  const int c0 = std::max(0, int(std::ceil((x - r) / s)));
  const int c1 = std::min(width - 1, int(std::floor((x + r) / s)));
  const int r0 = std::max(0, int(std::ceil((z - r) / s)));
  const int r1 = std::min(height - 1, int(std::floor((z + r) / s)));
  if (c0 > c1 || r0 > r1) return;
  const int cols = c1 - c0 + 1, rows = r1 - r0 + 1;

  const std::vector<float>& now = terrain.Samples(brush.layer);
  // Clamped, so that smoothing at the map's edge counts the border samples again in place of
  // neighbours outside.
  auto at = [&](int col, int row) {
    return now[size_t(std::clamp(row, 0, height - 1)) * width + std::clamp(col, 0, width - 1)];
  };
  // Results are gathered apart from the layer, so that Smooth averages heights from before this
  // pass, not ones already moved.
  std::vector<float> values(size_t(cols) * rows);
  bool changed = false;
  for (int row = r0; row <= r1; ++row) {
    for (int col = c0; col <= c1; ++col) {
      const float h = at(col, row);
      const float step = brush.strength * dt * Falloff(std::hypot(col * s - x, row * s - z), r);
      float target = h;
      switch (brush.kind) {
        case BrushKind::Raise: target = h + step; break;
        case BrushKind::Lower: target = h - step; break;
        case BrushKind::Noise: target = h + step * SampleNoise(col, row, stroke->noiseSeed); break;
        case BrushKind::Smooth:
        case BrushKind::Flatten: {
          float goal = brush.height;
          if (brush.kind == BrushKind::Smooth) {
            goal = 0;
            for (int dz = -1; dz <= 1; ++dz)
              for (int dx = -1; dx <= 1; ++dx) goal += at(col + dx, row + dz);
            goal /= 9;
          }
          // Moves towards the goal by at most step and stops there: from 10 with goal 14, a step
          // of 1 gives 11 and a step of 6 gives 14.
          target = h + std::clamp(goal - h, -step, step);
          break;
        }
      }
      // A sample already at a limit and pushed further comes out equal to h and does not count as
      // changed.
      target = std::clamp(target, 0.0f, kHighest);
      changed = changed || target != h;
      values[size_t(row - r0) * cols + (col - c0)] = target;
    }
  }
  if (!changed) return;
  world.SetTerrainSamples(brush.layer, c0, r0, cols, rows, values);
  // The rectangle grows to cover each pass that changed something; EndStroke saves just this part.
  stroke->minCol = std::min(stroke->minCol, c0);
  stroke->maxCol = std::max(stroke->maxCol, c1);
  stroke->minRow = std::min(stroke->minRow, r0);
  stroke->maxRow = std::max(stroke->maxRow, r1);
}

void LevelEditor::EndStroke() {
  if (!stroke) return;
  // Empties the stroke member before the early returns and before Record, so the stroke is over on
  // each path.
  std::unique_ptr<Stroke> done = std::move(stroke);
  // maxCol is still -1 when no pass changed a sample.
  if (done->maxCol < 0) return;
  const Terrain& terrain = world.GetTerrain();
  const std::vector<float>& now = terrain.Samples(done->brush.layer);
  const int width = terrain.MapWidth();
  auto change = std::make_unique<HeightChange>();
  change->layer = done->brush.layer;
  change->col0 = done->minCol;
  change->row0 = done->minRow;
  change->cols = done->maxCol - done->minCol + 1;
  change->rows = done->maxRow - done->minRow + 1;
  for (int row = change->row0; row < change->row0 + change->rows; ++row) {
    // Index of the row's first saved sample in the full layer: with width 100, row 2 and col0 5 it
    // is 205.
    const size_t first = size_t(row) * width + change->col0;
    change->before.insert(change->before.end(), done->before.begin() + ptrdiff_t(first),
                          done->before.begin() + ptrdiff_t(first + change->cols));
    change->after.insert(change->after.end(), now.begin() + ptrdiff_t(first),
                         now.begin() + ptrdiff_t(first + change->cols));
  }
  // A stroke that left its samples as they began adds no step to the history.
  if (change->before == change->after) return;
  Record(std::move(change));
}
