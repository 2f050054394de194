/*
 * Reads weather settings from an INI file and fades from one set to the next. Three states share
 * the work: base is in force, target is the one being faded to, and current is the mix that
 * reaches the device. Load replaces base at once and drops a running fade, while BeginTransition
 * fills only target. Update then advances elapsed until target is moved into base and the lightmap
 * is redone. With a null device the blending and timing still run, and only the sending is
 * skipped.
 */
#include "world/weather.h"

#include "files/file_errors.h"
#include "files/ini_file.h"
#include "world/world.h"

namespace {

Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + t * (b - a); }
float Lerp(float a, float b, float t) { return a + t * (b - a); }

}  // namespace

void WeatherState::Read(GraphicsDevice* device, std::string_view path, World* world) {
  // A map without a weather asks for none; one that names a file wants it.
  if (IniFile::Found(path)) FileErrors::CheckReadable(path, "no fog, wind or sky colours");
  auto num = [&](const char* key) {
    return static_cast<float>(IniFile::ReadNumber(path, "graphics", key));
  };
  auto rgb = [&](const char* r, const char* g, const char* b) {
    return Vec3{float(IniFile::ReadInt(path, "graphics", r, 0)),
                float(IniFile::ReadInt(path, "graphics", g, 0)),
                float(IniFile::ReadInt(path, "graphics", b, 0))};
  };
  viewDistance = num("weather_viewing_distance");
  fogStart = num("weather_fog_start");
  fogEnd = num("weather_fog_end");
  background = rgb("weather_background_color_r", "weather_background_color_g",
                   "weather_background_color_b");
  fog = rgb("weather_fog_color_r", "weather_fog_color_g", "weather_fog_color_b");
  sun = rgb("weather_sun_color_r", "weather_sun_color_g", "weather_sun_color_b");
  ambient = rgb("weather_ambient_r", "weather_ambient_g", "weather_ambient_b");
  wind = {num("weather_wind_x"), num("weather_wind_y"), num("weather_wind_z")};
  sound = IniFile::ReadString(path, "graphics", "weather_sound");
  // Dropped before the name is looked up, so a file without particles, or one whose system fails
  // to load, leaves none from an earlier read.
  particles.reset();
  std::string system = IniFile::ReadString(path, "graphics", "weather_particles");
  if (IniFile::Found(system)) {
    particles = std::make_unique<ParticleSystem>();
    if (!particles->Load(device, system, world)) particles.reset();
  }
}

void Weather::Load(GraphicsDevice* dev, std::string_view path, World* owner) {
  world = owner;
  device = dev;
  target.reset();
  elapsed = 0;
  // LoadSky reads the device member, so device has to be set before this call.
  LoadSky(path);
  base.Read(dev, path, owner);
  Apply(dev, false);
}

void Weather::BeginTransition(GraphicsDevice* dev, std::string_view path) {
  device = dev;
  LoadSky(path);
  auto next = std::make_unique<WeatherState>();
  next->Read(dev, path, world);
  target = std::move(next);
  Apply(dev, false);
}

void Weather::Release() {
  base = WeatherState{};
  current = WeatherState{};
  target.reset();
  elapsed = 0;
  for (int& t : skyTextures) t = -1;
}

void Weather::Blend() {
  // Copied field by field because WeatherState owns its particle system through a unique_ptr and
  // cannot be copied whole.
  current.viewDistance = base.viewDistance;
  current.fogStart = base.fogStart;
  current.fogEnd = base.fogEnd;
  current.background = base.background;
  current.fog = base.fog;
  current.sun = base.sun;
  current.ambient = base.ambient;
  current.wind = base.wind;
  if (!target) return;
  // Both are milliseconds: 2500 of 5000 gives 0.5, which puts a fogEnd going from 1000 to 3000 at
  // 2000.
  float a = elapsed / duration;
  const WeatherState& t = *target;
  current.fogStart = Lerp(base.fogStart, t.fogStart, a);
  current.fogEnd = Lerp(base.fogEnd, t.fogEnd, a);
  current.background = Lerp(base.background, t.background, a);
  current.fog = Lerp(base.fog, t.fog, a);
  current.sun = Lerp(base.sun, t.sun, a);
  current.ambient = Lerp(base.ambient, t.ambient, a);
  current.wind = Lerp(base.wind, t.wind, a);
  // The far plane jumps late, when the new fog already hides the change.
  if (a > 0.9f) current.viewDistance = Lerp(base.viewDistance, t.viewDistance, a);
}

void Weather::Apply(GraphicsDevice* dev, bool lightmapPass) {
  Blend();
  if (dev) SendToDevice(*dev, lightmapPass);
}

void Weather::Update(float dt) {
  if (ParticleSystem* p = base.particles.get()) {
    // Only base's particles run, so a new weather's rain starts once the fade is over, but the
    // blended wind already bends the old one.
    p->gravity.x = current.wind.x * 0.5f;
    p->gravity.z = current.wind.z * 0.5f;
    const Camera& cam = world->GetCamera();
    Vec3 at = cam.TargetPosition() + cam.offset + Vec3{0, 15, 0};
    p->MoveEmitter(at.x, at.y, at.z);
    p->Update(dt);
  }
  Apply(device, false);
  if (target) {
    // dt is in seconds: a step of 0.02 adds 20 ms, so a 5000 ms fade takes about 250 updates.
    elapsed += dt * 1000;
    if (elapsed >= duration) {
      elapsed = 0;
      // Moving the state hands over the new particle system and destroys the old one.
      base = std::move(*target);
      target.reset();
      Apply(device, false);
      // The baked sun and ambient must match the weather now in force.
      world->InvalidateLightmap();
      if (device) world->RenderLightmap(*device);
    }
  }
  Apply(device, false);
}
