// Coming back from play from here to the level as it was.
#include "editor/level_editor.h"
#include "entities/avatar.h"
#include "world/world.h"

void LevelEditor::RestoreAfterPlay() {
  Avatar& avatar = world.GetAvatar();
  avatar.health = Avatar::kFullHealth;
  avatar.Reset();
  for (EditorObject& o : objects) {
    Despawn(o);
    Spawn(o);
  }
}
