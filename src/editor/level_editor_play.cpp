// Coming back from play from here to the level as it was.
#include "editor/level_editor.h"
#include "entities/avatar.h"
#include "world/world.h"

void LevelEditor::RestoreAfterPlay() {
  // Whatever play made (dropped weapons, a script's spawns, bolts and their
  // particles) goes with what it changed; the records make the level again,
  // the player with them, armed as the level arms him.
  world.ClearPlaced();
  Avatar& avatar = world.GetAvatar();
  avatar.health = Avatar::kFullHealth;
  avatar.Reset();
  for (EditorObject& o : objects) Spawn(o);
}
