// The mood of a map: fog, viewing distance, clear colour, sun and ambient
// light, wind, an optional particle system that follows the camera, and the
// sky box. A new weather file fades in over five seconds.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "render/render_backend.h"
#include "world/particle_system.h"

class Camera;
class GraphicsDevice;
class World;

struct WeatherState {
  float viewDistance = 0;
  float fogStart = 0, fogEnd = 0;
  Vec3 background;  // r, g, b, 0-255
  Vec3 fog;
  Vec3 sun;
  Vec3 ambient;
  Vec3 wind;
  std::unique_ptr<ParticleSystem> particles;
  std::string sound;  // the loop heard while this weather lasts (its rain), or none

  // Every key of [graphics]; the particle system when one is named (device
  // may be null: no drawing resources).
  void Read(GraphicsDevice* device, std::string_view path, World* world);
};

class Weather {
 public:
  enum Face { kTopSky, kBotSky, kSkyNorth, kSkySouth, kSkyEast, kSkyWest, kFaceCount };
  static constexpr float kFadeMs = 5000;
  // How far the game sees when neither the system INI nor the weather says.
  static constexpr float kDefaultViewDistance = 3000;

  void Load(GraphicsDevice* device, std::string_view path, World* world);
  void BeginTransition(GraphicsDevice* device, std::string_view path);
  // Recomputes current from base and target; sends it to the device when
  // there is one (without the fog states during the lightmap pass).
  void Apply(GraphicsDevice* device, bool lightmapPass);
  void Update(float dt);
  // The sky box, after the opaque scene: it leaves the states as it found them.
  void Draw(GraphicsDevice& device, const Camera& camera);

  // The faded state without touching a device.
  void Blend();
  // Drops the weather and its particle systems; the sky faces are no longer used.
  void Release();

  int skyTextures[kFaceCount] = {-1, -1, -1, -1, -1, -1};
  World* world = nullptr;
  GraphicsDevice* device = nullptr;
  WeatherState base;
  WeatherState current;  // holds no particle system of its own
  std::unique_ptr<WeatherState> target;
  float elapsed = 0;
  float duration = kFadeMs;

 private:
  void LoadSky(std::string_view path);
  void SendToDevice(GraphicsDevice& device, bool lightmapPass);

  // The sky's states, recorded on the first draw, and the scene's values of
  // the same states, captured before each draw and set again after it.
  StateBlock skyStates;
  StateBlock sceneStates;
  bool skyStatesRecorded = false;
};
