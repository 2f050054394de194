// The sounds of the place that run under everything else, each on a loop
// channel of the sound bank: the wind always, louder the harder the weather
// blows; the weather's own loop (its rain) while it lasts, fading in and out
// with the weather; and the river, louder the nearer the listener is to
// flowing water. Each loop eases towards its loudness over about a second.
#pragma once

#include <array>
#include <string>

#include "math/math3d.h"

class SoundBank;
class Terrain;
class Weather;

class Ambience {
 public:
  static constexpr const char* kWindFile = "..\\art\\sounds\\wind.wav";
  static constexpr const char* kRiverFile = "..\\art\\sounds\\river.wav";
  // The wind's loudness in still air, and what each unit per second of wind adds.
  static constexpr float kCalmWind = 0.25f;
  static constexpr float kWindPerSpeed = 0.12f;
  static constexpr float kMostWind = 0.8f;
  // The river is heard at its loudest within kRiverNear units of flowing
  // water, fading to nothing at kRiverFar.
  static constexpr float kRiverLoudness = 0.7f;
  static constexpr float kRiverNear = 24.0f;
  static constexpr float kRiverFar = 260.0f;
  // Water runs in a terrain leaf whose flow is this strong; the lake's barely
  // moves. The ground is searched for it every kRiverStep units.
  static constexpr float kFlowing = 0.1f;
  static constexpr float kRiverStep = 16.0f;

  // The loops of the bank's loop channels.
  enum Loop { kWind, kRiver, kWeather };

  // Plays on this bank (null: silent), loading the wind and the river into
  // it; silences what played on the one before.
  void Bind(SoundBank* bank);
  // One frame, heard at the listener.
  void Update(float dt, Vec3 listener, const Weather& weather, const Terrain& terrain);
  // Silences every loop at once (a map is unloaded).
  void Stop();

  // The loudness each loop is easing towards.
  float Aim(Loop loop) const { return aims[loop]; }

 private:
  // The slot of a file, loaded on first use; -1 when it does not load.
  int Slot(const std::string& file);

  SoundBank* bank = nullptr;
  std::string weatherFile;  // whose loop the weather channel has
  std::array<float, 3> aims{}, loudness{};
  std::array<int, 3> slots{-1, -1, -1};
};

// Ground distance from (x, z) of the point to the nearest water that flows;
// a very large number on a map without any.
float DistanceToFlowingWater(const Terrain& terrain, Vec3 point);
