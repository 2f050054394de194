// The frame's drawing: terrain, placed and network entities, avatar, sky,
// water and particles; the overlay with the letterbox; the lightmap render;
// the point-light selections.
#include "entities/avatar.h"
#include "entities/mesh_manager.h"
#include "input/clock.h"
#include "render/graphics_device.h"
#include "world/world.h"

namespace {

constexpr const char* kLetterboxImage = "..\\art\\ui\\black.bmp";

// Channels are on a 0 to 255 scale and are cut to whole numbers, with no clamp: 201 at a scale of
// 0.75 gives 150.75 and is stored as 150.
PackedColor Opaque(Vec3 c, float scale = 1) {
  return MakeArgb(255, uint32_t(c.x * scale), uint32_t(c.y * scale), uint32_t(c.z * scale));
}

// Lights 1 to 7 from the list, in order, for those whose carrier is there
// and that pass.
template <typename Test>
void SelectLights(RenderBackend& b, const World& world, const std::vector<EntityHandle>& lights,
                  float ambient, Test passes) {
  // Slots left on by the previous selection would light this one too when fewer lights pass now,
  // so 1 and up are switched off first. Light 0 is not touched here; DrawPlaced switches it.
  for (int i = 1; i < kMaxLights; ++i) b.LightEnable(i, false);
  int slot = 1;
  for (EntityHandle carrier : lights) {
    // Slots go by list order, not by distance or brightness, so once they are full a later light
    // is dropped even if it is nearer.
    if (slot >= kMaxLights) break;
    const Entity* e = world.Resolve(carrier);
    // A handle can outlive its entity. Such an entry is passed over without using up a slot.
    if (!e) continue;
    const PointLight* l = &e->light;
    if (!passes(*l)) continue;
    Light light;
    light.type = LightType::Point;
    light.diffuse = {l->red, l->green, l->blue, 0};
    light.ambient = {l->red * ambient, l->green * ambient, l->blue * ambient, 0};
    light.position = l->position;
    light.range = l->radius;
    light.falloff = 1.0f;
    light.attenuation0 = 0.5f;
    b.SetLight(slot, light);
    b.LightEnable(slot, true);
    ++slot;
  }
}

}  // namespace

void World::SetLightsForLightmap(GraphicsDevice& device) {
  SelectLights(device.Backend(), *this, lights, 0.1f, [&](const PointLight& l) {
    return device.SphereTest(l.position, l.radius + 10) != kCullOutside;
  });
}

void World::SetLightsForEntity(GraphicsDevice& device, float x, float y, float z, float radius) {
  Vec3 centre{x, y, z};
  // A light counts when it lies inside the entity's sphere or when the sphere's centre lies within
  // the light's reach. The two radii are not added: for a sphere of radius 5 and a light of radius
  // 20, a distance of 20 passes and 22 does not, though the spheres still overlap.
  SelectLights(device.Backend(), *this, lights, 0.33333334f, [&](const PointLight& l) {
    float d = Length(l.position - centre);
    return d <= radius || d <= l.radius;
  });
}

void World::Draw(GraphicsDevice& device) {
  RenderBackend& b = device.Backend();
  // The overlay of the last frame may have turned the depth test off.
  b.SetRenderState(RenderState::ZEnable, 1);
  b.SetRenderState(RenderState::Lighting, 1);
  device.SetWorldTransform(Mat4{});
  const Mat4 view = camera.ViewMatrix(camera.distance);
  device.SetViewTransform(view, true);
  // DrawPlaced counts these up again. A lightmap render comes through here too and leaves its own
  // drawn count, with nothing tested.
  drawnCount = testedCount = 0;
  device.SetWorldTransform(Mat4{});
  TerrainPass pass;
  pass.lightmap = lightmapPass != 0;
  pass.ambient = weather.current.ambient;
  pass.bakeLights = [this, &device] { SetLightsForLightmap(device); };
  terrain.Draw(pass);
  DrawPlaced(device);
  if (meshManager && timer) {
    for (auto& e : networked)
      if (e->IsVisible(device, *timer, true)) e->Draw(device, *meshManager, &camera, *timer);
  }
  groundImpacts.Draw(device, camera);
  if (meshManager && timer) avatar->Draw(device, *meshManager, &camera, *timer);
  // The sky where the opaque scene left room, before anything blends over it.
  if (!lightmapPass) {
    weather.Draw(device, camera);
    // The scene's view is set once more for the water, whatever view the sky was drawn with.
    device.SetViewTransform(view, false);
    pass.water = true;
    terrain.Draw(pass);
  }
  device.Textures().ApplyBlendMode(0, false);
  b.SetTexture(1, nullptr);
  for (ParticleDraw& entry : particleDrawList) {
    // The owner's handle is resolved before the system is touched, because the raw pointer may be
    // stale once the owner has been deleted.
    if (entry.system && (entry.owner.IsNull() || Resolve(entry.owner)))
      entry.system->Draw(device, camera);
    // An entry lasts for one Draw, a lightmap render included, so a system has to be registered
    // again to be drawn the next time.
    entry = {};
  }
}

// Serves both passes: a frame draws the visible entities with their own lights, while the lightmap
// pass skips the visibility test and prints each entity that has no holder as a shadow.
void World::DrawPlaced(GraphicsDevice& device) {
  if (!meshManager || !timer) return;
  RenderBackend& b = device.Backend();
  for (auto& slot : placed) {
    if (!slot) continue;
    Entity& e = *slot;
    if (!lightmapPass) {
      ++testedCount;
      if (!e.IsVisible(device, *timer, true) || e.Holder()) continue;
    } else if (e.Holder()) {
      continue;  // it goes where its holder goes: no shadow of its own on the ground
    }
    ++drawnCount;
    b.SetRenderState(RenderState::Lighting, 1);
    if (lightmapPass) {
      // Entities print as dark translucent shadows into the lightmap.
      b.SetTextureStageState(0, StageState::ColorOp, uint32_t(TextureOp::SelectArg1));
      // Colour comes from the lit material alone, so the texture's own colours do not print. Alpha
      // is texture times material, which keeps the holes of a cut-out texture open in its shadow.
      b.SetTextureStageState(0, StageState::ColorArg1, uint32_t(TextureArg::Diffuse));
      b.SetTextureStageState(0, StageState::AlphaOp, uint32_t(TextureOp::Modulate));
      b.SetTextureStageState(0, StageState::AlphaArg1, uint32_t(TextureArg::Texture));
      b.SetTextureStageState(0, StageState::AlphaArg2, uint32_t(TextureArg::Diffuse));
      b.SetTextureStageState(1, StageState::ColorOp, uint32_t(TextureOp::Disable));
      b.SetTextureStageState(0, StageState::TexCoordIndex, 0);
      b.SetTextureStageState(1, StageState::TexCoordIndex, 1);
      b.LightEnable(0, false);
      b.SetRenderState(RenderState::FogEnable, 0);
      b.SetRenderState(RenderState::AlphaTestEnable, 1);
      b.SetRenderState(RenderState::AlphaRef, 10);
      b.SetRenderState(RenderState::AlphaBlendEnable, 1);
      b.SetRenderState(RenderState::SrcBlend, uint32_t(BlendFactor::SrcAlpha));
      b.SetRenderState(RenderState::DestBlend, uint32_t(BlendFactor::InvSrcAlpha));
      b.SetRenderState(RenderState::BlendOp, uint32_t(BlendOp::Add));
      b.SetRenderState(RenderState::CullMode, uint32_t(CullMode::CounterClockwise));
      // With light 0 off, the shadow's base tone is this ambient times the material's 0.4: a sun
      // channel of 200 becomes 150 here and 60 on the ground, before any point light.
      b.SetRenderState(RenderState::Ambient, Opaque(weather.current.sun, 0.75f));
      Material m;
      // An alpha of 0.3 under an opaque texel mixes 0.3 of the shadow tone with 0.7 of the ground
      // already in the lightmap, so overlapping shadows darken step by step.
      m.diffuse = m.ambient = {0.4f, 0.4f, 0.4f, 0.3f};
      b.SetMaterial(m);
    } else {
      const BoundingSphere& s = e.GetSphere();
      SetLightsForEntity(device, s.centre.x, s.centre.y, s.centre.z, s.radius);
      b.SetVertexShader(nullptr);
      b.SetRenderState(RenderState::AlphaTestEnable, 1);
      b.SetRenderState(RenderState::AlphaBlendEnable, 0);
      b.SetTextureStageState(0, StageState::TexCoordIndex, 0);
      b.SetTextureStageState(1, StageState::TexCoordIndex, 1);
    }
    e.Draw(device, *meshManager, &camera, *timer);
    e.DrawOverlay(device);
    // Puts back what the shadow branch switched off. The drawing that follows in the same Draw
    // counts on light 0 and fog being on.
    b.LightEnable(0, true);
    b.SetRenderState(RenderState::FogEnable, 1);
    b.SetVertexShader(nullptr);
    b.SetRenderState(RenderState::BlendOp, uint32_t(BlendOp::Add));
  }
}

void World::DrawOverlay(GraphicsDevice& device) {
  if (timer)
    for (auto& slot : placed)
      if (slot && slot->IsVisible(device, *timer, false)) slot->DrawOverlay(device);
  if (!cinematic) return;
  int w = device.DisplayWidth(), h = device.DisplayHeight();
  // On a screen 480 high the bars are 60, the lower one runs from 420 to 480, and the caption
  // starts at 422, inside it. Below a height of 464 the caption starts above the bar.
  int bar = LetterboxBarHeight(h);
  int black = device.Textures().FindOrLoad(kLetterboxImage);
  device.DrawScreenRect(0, 0, w, bar, black, true, 255);
  device.DrawScreenRect(0, h - bar, w, h, black, true, 255);
  // Captions in white Arial of height 16.
  device.PrintText("Arial", 16, 10, 0, false, 0xffffffff, movieTitle);
  device.PrintText("Arial", 16, 10, static_cast<float>(MovieTextY(h)), false, 0xffffffff,
                   movieText);
}

// Borrows the world's camera and the device's target and projection, runs the ordinary Draw with
// lightmapPass set, then puts them back. It begins and ends a scene of its own, so it belongs
// outside the frame's. False means there was no lightmap to draw into, and nothing has been
// changed by then.
bool World::RenderLightmap(GraphicsDevice& device) {
  if (terrain.LightmapRendered()) return true;
  GpuTexture* lightmap = terrain.StartLightmap(device);
  if (!lightmap) return false;
  RenderBackend& b = device.Backend();

  // From straight above, the whole map's width on both axes.
  Camera saved = camera;
  Placement above;
  above.position = terrain.LightmapEye();
  camera.mode = Camera::kFollow;
  // Draw builds its view from camera.distance, so zero puts the eye at the position given by
  // LightmapEye. Offset and drift are cleared as well, so that nothing left from play shifts or
  // turns the view.
  camera.distance = 0;
  camera.offset = {};
  camera.rotationDrift.x = camera.rotationDrift.y = 0;
  camera.pitch = 1.5707964f;
  camera.LookAt(above);
  Mat4 projection = b.GetTransform(TransformType::Projection);
  float side = terrain.LightmapSide();
  // A parallel projection keeps the scale the same at any height, so a hilltop and a valley land
  // at their true ground positions. What lies more than 5000 below the eye is cut off.
  b.SetTransform(TransformType::Projection, OrthoLH(side, side, 0, 5000));

  // The pass leaves its shadow material and stage set-up behind; the frame
  // after it must not inherit them.
  Material material = b.GetMaterial();
  uint32_t stage0[6];
  // The states are taken by number, 0 to 5, so this relies on the order of the StageState enum.
  // The array and both loops must keep the same count.
  for (int i = 0; i < 6; ++i) stage0[i] = b.GetTextureStageState(0, StageState(i));
  GpuTexture* previousTarget = b.GetRenderTarget();
  b.SetRenderTarget(lightmap);
  b.SetRenderState(RenderState::ZEnable, 0);
  device.BeginScene();
  b.Clear(kClearTarget, 0xFFFFFFFF, 1, 0);
  weather.Apply(&device, true);
  lightmapPass = 1;
  Draw(device);
  device.EndScene();

  b.SetRenderTarget(previousTarget);
  b.SetRenderState(RenderState::ZEnable, 1);
  b.SetTransform(TransformType::Projection, projection);
  b.SetMaterial(material);
  for (int i = 0; i < 6; ++i) b.SetTextureStageState(0, StageState(i), stage0[i]);
  lightmapPass = 0;
  // The whole camera is copied back, since mode, distance, offset, drift and pitch were all
  // overwritten for the bake.
  camera = saved;
  return true;
}
