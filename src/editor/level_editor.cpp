// Opening a level for editing, the history of changes and the level settings.
#include "editor/level_editor.h"

#include "editor/editor_changes.h"
#include "world/world.h"

LevelEditor::LevelEditor(World& w, GraphicsDevice* d) : world(w), device(d) {}
LevelEditor::~LevelEditor() = default;
