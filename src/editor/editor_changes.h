// The editor's undoable changes and the brush stroke in progress, shared by
// the files of the editor's model.
#pragma once

#include <climits>
#include <vector>

#include "editor/level_editor.h"

// A brush stroke: the layer as it was when the stroke began, and the
// rectangle of samples it has changed so far.
struct LevelEditor::Stroke {
  Brush brush;
  std::vector<float> before;
  int minCol = INT_MAX, minRow = INT_MAX, maxCol = -1, maxRow = -1;
  uint32_t noiseSeed = 0;
};
