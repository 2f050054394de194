// The generators of the content baker, one per kind of content. Each adds its
// files to the bundle; main writes them.
#pragma once

#include "canvas.h"

namespace bake {

// Heightmaps, water heightmaps and object maps of the canyon and the mountains.
void BakeTerrain(Bundle& out);
// Ground and water textures, the particle sprite and the letterbox black.
void BakeTextures(Bundle& out);
// The six sky faces of every weather.
void BakeSky(Bundle& out);
// Tree bark and leaves; the decorations' meshes and textures.
void BakeObjects(Bundle& out);
// The player and the gunmen: keyframe meshes, textures and animation lists.
void BakeCharacters(Bundle& out);
// The interface skin: buttons, title strip, console backgrounds, cursor.
void BakeUi(Bundle& out);
// The player's rifle and pistol: poses, animation lists, texture, aiming cross, sounds.
void BakeWeapons(Bundle& out);
// The figures' sounds (steps, swimming, jump and landing, voices, the hit), the
// pickup and the interface's click.
void BakeSounds(Bundle& out);
// A music track for each level and one for the guardian's fight.
void BakeMusic(Bundle& out);
// Loops of wind, river and rain.
void BakeAmbience(Bundle& out);

}  // namespace bake
