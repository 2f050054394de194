/*
 * Each frame this works out a loudness to aim for on three loops (wind, flowing water and
 * weather), moves the current loudness part of the way there and passes it to the sound bank. The
 * aims, loudnesses and slots are parallel arrays indexed by loop channel. Bind must come first, as
 * Update does nothing without a bank.
 */
#include "world/ambience.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/sound.h"
#include "files/ini_file.h"
#include "world/terrain.h"
#include "world/weather.h"

namespace {

// How fast a loop's loudness follows its aim: most of the way in a second.
constexpr float kEaseRate = 2.0f;

}  // namespace

void Ambience::Bind(SoundBank* newBank) {
  // Must run while the old bank is still set, since it silences the channels there.
  Stop();
  bank = newBank;
  weatherFile.clear();
  slots = {Slot(kWindFile), Slot(kRiverFile), -1};
}

void Ambience::Stop() {
  // The slots are kept, so the next Update brings the loops back, rising from silence.
  if (bank)
    for (int loop = 0; loop < int(loudness.size()); ++loop) bank->SetLoop(loop, -1, 0);
  loudness = {};
  aims = {};
}

int Ambience::Slot(const std::string& file) {
  if (!bank || !IniFile::Found(file)) return -1;
  return bank->FindOrLoad(file);
}

void Ambience::Update(float dt, Vec3 listener, const Weather& weather, const Terrain& terrain) {
  if (!bank) return;
  // A wind of speed 3 gives 0.25 + 0.36 = 0.61; the cap takes over from about 4.6.
  aims[kWind] = std::min(kCalmWind + kWindPerSpeed * Length(weather.current.wind), kMostWind);

  float d = DistanceToFlowingWater(terrain, listener);
  // At 142 units this is 0.7 * 118 / 236 = 0.35. The huge distance returned when no water is found
  // clamps to 0.
  aims[kRiver] = kRiverLoudness * std::clamp((kRiverFar - d) / (kRiverFar - kRiverNear), 0.0f, 1.0f);

  // The weather's loop: the old weather's fades out as the new one's fades in;
  // the channel plays whichever has the larger share.
  const std::string& before = weather.base.sound;
  const std::string* after = weather.target ? &weather.target->sound : nullptr;
  float share = after ? std::clamp(weather.elapsed / weather.duration, 0.0f, 1.0f) : 0;
  const std::string* file = &before;
  float aim = 1 - share;
  // When both weathers share a sound it stays at full loudness, with no dip halfway.
  if (after && *after == before) {
    aim = 1;
  } else if (after && share >= 0.5f) {
    file = after;
    aim = share;
  }
  if (*file != weatherFile) {
    // Another weather's loop starts from silence.
    weatherFile = *file;
    slots[kWeather] = Slot(weatherFile);
    loudness[kWeather] = 0;
  }
  aims[kWeather] = slots[kWeather] >= 0 ? aim : 0;

  // Capped at 1 so that a frame of half a second or more lands on the aim and not beyond it.
  const float ease = std::min(1.0f, kEaseRate * dt);
  for (size_t loop = 0; loop < loudness.size(); ++loop) {
    loudness[loop] += (aims[loop] - loudness[loop]) * ease;
    if (std::fabs(loudness[loop] - aims[loop]) < 0.002f) loudness[loop] = aims[loop];
    bank->SetLoop(int(loop), slots[loop], loudness[loop]);
  }
}

float DistanceToFlowingWater(const Terrain& terrain, Vec3 point) {
  float nearest = std::numeric_limits<float>::max();
  if (!terrain.IsLoaded()) return nearest;
  const TerrainStats stats = terrain.Stats();
  // A leaf of n vertices spans n - 1 spacings.
  const float leafX = float(terrain.Spacing() * (stats.leafVertsX - 1));
  const float leafZ = float(terrain.Spacing() * (stats.leafVertsZ - 1));
  if (leafX <= 0 || leafZ <= 0) return nearest;
  // Every kRiverStep units within hearing, water over the ground in a leaf
  // whose water runs.
  const int reach = int(Ambience::kRiverFar / Ambience::kRiverStep);
  for (int j = -reach; j <= reach; ++j)
    for (int i = -reach; i <= reach; ++i) {
      const float dx = float(i) * Ambience::kRiverStep, dz = float(j) * Ambience::kRiverStep;
      const float d = std::hypot(dx, dz);
      // Skipping points no nearer than the best so far saves the terrain lookups below.
      if (d >= nearest) continue;
      const float x = point.x + dx, z = point.z + dz;
      // floor, not a plain cast, so that a point just below zero falls in leaf -1 and not in leaf
      // 0.
      const TerrainNode* leaf = terrain.Leaf(int(std::floor(x / leafX)), int(std::floor(z / leafZ)));
      if (!leaf || leaf->waterTriangles == 0) continue;
      if (std::hypot(leaf->flow.x, leaf->flow.z) < Ambience::kFlowing) continue;
      if (terrain.GroundHeight(x, z, true, nullptr, nullptr, nullptr) > terrain.HeightAt(x, z))
        nearest = d;
    }
  return nearest;
}
