// Coming back from play from here to the level as it was.
#include "editor/level_editor.h"
#include "entities/avatar.h"
#include "world/world.h"

void LevelEditor::RestoreAfterPlay() {
  Avatar& avatar = world.GetAvatar();
  avatar.health = Avatar::kFullHealth;
  avatar.Reset();
  for (EditorObject& o : objects) {
    // The player is moved back, not made again: loading him anew would arm
    // him with a second set of weapons.
    if (world.Resolve(o.entity) == &avatar) {
      PlaceEntity(o);
      continue;
    }
    Despawn(o);
    Spawn(o);
  }
}
