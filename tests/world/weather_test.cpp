/*
 * Checks how a weather is read from an INI file, fades into another and reaches the world and the
 * device. Load fills the base, BeginTransition sets the target, and the mix of the two is read
 * from current. The fade's clock, elapsed, counts milliseconds up to 5000, while Update takes
 * seconds. Tests either set elapsed and call Blend themselves or let Update run the clock. Once
 * the fade has run out, the target becomes the base and the clock returns to 0.
 */
#include "support/test_device.h"
#include "world_fixture.h"

namespace {

class WeatherTest : public WorldTest {
 protected:
  // The values of a.ini and b.ini have midpoints that differ from both ends: fog red 100 and 200
  // meet at 150, and winds of 4 and -4 cancel to 0.
  WeatherTest() {
    dir.Write("art/a.ini",
              "[graphics]\nweather_viewing_distance=1000\nweather_fog_start=100\n"
              "weather_fog_end=500\nweather_fog_color_r=100\nweather_sun_color_g=200\n"
              "weather_ambient_b=50\nweather_background_color_r=10\nweather_wind_x=4\n");
    dir.Write("art/b.ini",
              "[graphics]\nweather_viewing_distance=2000\nweather_fog_start=300\n"
              "weather_fog_end=900\nweather_fog_color_r=200\nweather_sun_color_g=100\n"
              "weather_ambient_b=150\nweather_background_color_r=30\nweather_wind_x=-4\n");
    dir.Write("art/c.ini", "[graphics]\nweather_viewing_distance=3000\nweather_fog_color_r=0\n");
    dir.Write("art/rain.ini", "[graphics]\nparticles=50\nparticle_life=1000\n");
    // Of these files only this one names particles, so a base with particles proves that the
    // handover took place.
    dir.Write("art/wet.ini", "[graphics]\nweather_particles=..\\art\\rain.ini\nweather_wind_x=8\nweather_wind_z=-2\n");
    dir.Write("art/empty.ini", "");
  }
  Weather weather;
};

TEST_F(WeatherTest, AFileWithoutKeysIsBlackAndStill) {
  weather.Load(nullptr, "..\\art\\empty.ini", &world);
  const WeatherState& c = weather.current;
  EXPECT_EQ(c.viewDistance, 0);
  EXPECT_EQ(c.fogStart + c.fogEnd, 0);
  EXPECT_EQ(c.fog, Vec3{});
  EXPECT_EQ(c.background, Vec3{});
  EXPECT_EQ(c.sun, Vec3{});
  EXPECT_EQ(c.wind, Vec3{});
  EXPECT_EQ(weather.base.particles, nullptr);
}

TEST_F(WeatherTest, FadeBlendsColoursAndMovesTheFarPlaneLate) {
  weather.Load(nullptr, "..\\art\\a.ini", &world);
  weather.BeginTransition(nullptr, "..\\art\\b.ini");
  // Half of the 5000 ms fade, so each colour, fog distance and wind below is the plain mean of the
  // two files.
  weather.elapsed = 2500;
  weather.Blend();
  const WeatherState& c = weather.current;
  EXPECT_FLOAT_EQ(c.fog.x, 150);
  EXPECT_FLOAT_EQ(c.sun.y, 150);
  EXPECT_FLOAT_EQ(c.ambient.z, 100);
  EXPECT_FLOAT_EQ(c.background.x, 20);
  EXPECT_FLOAT_EQ(c.fogStart, 200);
  EXPECT_FLOAT_EQ(c.fogEnd, 700);
  EXPECT_FLOAT_EQ(c.wind.x, 0);
  // Half way through, the far plane has not moved at all, though the fog distances are already at
  // their means.
  EXPECT_FLOAT_EQ(c.viewDistance, 1000);
  weather.elapsed = 4600;
  weather.Blend();
  // Once it moves, the far plane uses the fraction of the whole fade: 4600 / 5000 = 0.92, which
  // gives 1920 between 1000 and 2000.
  EXPECT_FLOAT_EQ(c.viewDistance, 1000 + 0.92f * 1000);

  // A second transition replaces the target; the fade goes on from 4600.
  weather.BeginTransition(nullptr, "..\\art\\c.ini");
  EXPECT_FLOAT_EQ(weather.elapsed, 4600);
  EXPECT_FLOAT_EQ(weather.target->viewDistance, 3000);
  // No Blend is called here: BeginTransition itself must bring current up to date with the new
  // target, 1000 + 0.92 * 2000 = 2840.
  EXPECT_FLOAT_EQ(weather.current.viewDistance, 1000 + 0.92f * 2000);
}

TEST_F(WeatherTest, TheEndOfAFadeHandsOverToTheTarget) {
  weather.Load(nullptr, "..\\art\\a.ini", &world);
  weather.BeginTransition(nullptr, "..\\art\\wet.ini");
  GraphicsDevice device;
  ASSERT_EQ(CreateTestDevice(device, 64, 64), 0);
  ASSERT_TRUE(world.RenderLightmap(device));  // baked once, over no map
  // 4900 of 5000 ms: the target is still pending, its particles are not yet in the base and the
  // baked lightmap stands.
  weather.Update(4.9f);
  EXPECT_TRUE(world.GetTerrain().LightmapRendered());
  ASSERT_TRUE(weather.target);
  EXPECT_EQ(weather.base.particles, nullptr);
  // This brings the clock to 5100 ms, past the end of the fade. The surplus 100 ms is dropped, as
  // elapsed must read exactly 0.
  weather.Update(0.2f);
  EXPECT_FALSE(weather.target);
  EXPECT_EQ(weather.elapsed, 0);
  ASSERT_NE(weather.base.particles, nullptr);
  EXPECT_FLOAT_EQ(weather.current.wind.x, 8);
  EXPECT_FALSE(world.GetTerrain().LightmapRendered());  // rebuilt with the new sun

  // The weather's particles take half the wind and follow the camera.
  Placement eye;
  eye.position = {10, 20, 30};
  world.GetCamera().LookAt(eye);
  world.GetCamera().offset = {0, 2, 0};
  weather.Update(0.1f);
  ParticleSystem& rain = *weather.base.particles;
  EXPECT_FLOAT_EQ(rain.gravity.x, 4);
  EXPECT_FLOAT_EQ(rain.gravity.z, -1);
  // The height is the eye's 20 plus the camera offset of 2 plus 15 more; x and z are the eye's
  // own.
  EXPECT_EQ(rain.emitter, (Vec3{10, 37, 30}));
}

TEST_F(WeatherTest, ALevelSeesAndFogsSoundlyWithOrWithoutAWeather) {
  // A device made without a far plane, as a game without a system INI makes
  // it: the weather must leave it a projection with depth, and fog only what
  // the weather fogs.
  struct Case {
    const char* weather;
    float farPlane, fogStart, fogEnd;  // 0: anything past the far plane
  };
  const Case cases[] = {
      {"", Weather::kDefaultViewDistance, 0, 0},
      {"..\\art\\empty.ini", Weather::kDefaultViewDistance, 0, 0},
      {"..\\art\\a.ini", 1000, 100, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weather);
    GraphicsDevice device;
    ASSERT_EQ(CreateTestDevice(device, 64, 64, RendererKind::Null, 0), 0);
    Weather w;
    w.Load(&device, c.weather, &world);
    EXPECT_EQ(device.FarPlane(), int(c.farPlane));
    // The projection takes the near plane to depth 0 and the far one to 1.
    const Mat4 projection = device.Backend().GetTransform(TransformType::Projection);
    EXPECT_NEAR(TransformCoord({0, 0, 0.2f}, projection).z, 0, 1e-3f);
    EXPECT_NEAR(TransformCoord({0, 0, c.farPlane}, projection).z, 1, 1e-3f);
    const RenderBackend& b = device.Backend();
    const float start = BitsFloat(b.GetRenderState(RenderState::FogStart));
    // Render states are plain 32-bit words, so the fog distances are stored as the bits of a float
    // and have to be turned back.
    const float end = BitsFloat(b.GetRenderState(RenderState::FogEnd));
    if (c.fogEnd > 0) {
      EXPECT_EQ(start, c.fogStart);
      EXPECT_EQ(end, c.fogEnd);
    } else {
      // Fog that starts at or beyond the far plane touches nothing that is drawn. The end must
      // still lie past the start, since linear fog divides by their difference.
      EXPECT_GE(start, c.farPlane) << "fog where the level has none";
      EXPECT_GT(end, start);
    }
  }
}

}  // namespace
