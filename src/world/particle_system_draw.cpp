// Particle systems on the device: their texture or mesh, the sprite buffer
// rewritten every frame, lines and mesh particles.
#include <algorithm>

#include "entities/camera.h"
#include "entities/mesh_manager.h"
#include "render/graphics_device.h"
#include "files/ini_file.h"
#include "world/particle_system.h"
#include "world/world.h"

namespace {

constexpr uint32_t kSpriteFvf = kFvfXyz | kFvfDiffuse | kFvfTex1;

// Expects f and alpha between 0 and 1. A negative value has no defined conversion to unsigned, so
// both fades end in a clamp at 0.
PackedColor Faded(const Particle& p, float f, float alpha) {
  return MakeArgb(uint32_t(alpha * 255), uint32_t(f * p.red), uint32_t(f * p.green),
                  uint32_t(f * p.blue));
}

}  // namespace

// Combines the particle's own life with what is left of a limited stream. Without linear decay a
// particle stays full until its last tenth: with life 2000 and p.life 100 the tail is 200 long and
// f is 0.5.
float ParticleSystem::Fade(const Particle& p) const {
  float stream = streamLimited && streamLifeInitial != 0 ? streamLife / streamLifeInitial : 1;
  float f;
  if (linearDecay) {
    // A particle whose life is not below the system's, as when Strike sets it to 1500 in a system
    // with life 1000, is held at 0.5.
    f = life > p.life ? p.life / life : 0.5f;
    if (streamLimited) f *= stream;
  } else if (p.life < 0.1f * life) {
    f = p.life / (0.1f * life);
    if (streamLimited) f *= stream;
  } else {
    f = streamLife == 0 || streamLifeInitial == 0 ? 1 : streamLife / streamLifeInitial;
  }
  return std::max(f, 0.0f);
}

// Differs from Fade only in the tail, where it tests streamLife and not streamLimited. Update
// clears streamLimited when the stream runs out, so from then on a streamLife below 0 darkens the
// tails here but not in Fade.
float ParticleSystem::LineFade(const Particle& p) const {
  if (linearDecay || p.life >= 0.1f * life) return Fade(p);
  float f = p.life / (0.1f * life);
  if (streamLife != 0 && streamLifeInitial != 0) f *= streamLife / streamLifeInitial;
  return std::max(f, 0.0f);
}

// Both are defined here, where VertexBuffer is a complete type: the header only declares it, and
// unique_ptr needs its destructor.
ParticleSystem::ParticleSystem() = default;
ParticleSystem::~ParticleSystem() = default;

// Runs after the pool is sized, as both buffers take their size from Count(). If the vertex buffer
// fails it is dropped, and Draw then leaves the sprites out.
void ParticleSystem::LoadResources(GraphicsDevice& device, std::string_view path) {
  auto str = [&](const char* key) { return IniFile::ReadString(path, "graphics", key); };
  vertices = std::make_unique<VertexBuffer>();
  if (!vertices->Init(&device, kSpriteFvf, sizeof(SpriteVertex), Count() * 6, false, true,
                      PrimitiveType::TriangleList))
    vertices.reset();
  if (lines) lineVertices.resize(size_t(Count()) * 2);
  std::string object = str("object");
  if (IniFile::Found(object)) {
    usesMesh = 1;
    MeshManager* meshes = world ? world->GetMeshManager() : nullptr;
    if (meshes) mesh = meshes->Acquire(object, true);
    std::string gloss = str("glossmap");
    if (IniFile::Found(gloss)) glossmap = device.Textures().FindOrLoad(gloss);
  } else {
    std::string file = str("texture"), alpha = str("alpha");
    if (IniFile::Found(file))
      texture = device.Textures().FindOrLoad(file, IniFile::Found(alpha) ? alpha : "");
  }
}

void ParticleSystem::Draw(GraphicsDevice& device, const Camera& camera) {
  // The chained streams come before the early return, since their particles can outlive this
  // system's last one. They change the render states too, so this system must set its own after
  // them.
  if (trailStream) trailStream->Draw(device, camera);
  if (explosionStream) explosionStream->Draw(device, camera);
  if (liveCount == 0) return;
  RenderBackend& b = device.Backend();
  device.Textures().ApplyBlendMode(0, false);
  // The columns of the view's rotation are the camera's axes in the world. For an unturned view
  // across is (-1, 0, 0) and up is (0, 1, 0), so size is half a sprite's edge.
  const Mat4& v = b.GetTransform(TransformType::View);
  // Sprites face the eye: the view's rotation turned back.
  Vec3 across{-v.m[0][0], -v.m[1][0], -v.m[2][0]};
  Vec3 up{v.m[0][1], v.m[1][1], v.m[2][1]};

  // Particles are not sorted, so one that wrote depth could hide another drawn after it.
  b.SetRenderState(RenderState::ZWriteEnable, 0);
  b.SetRenderState(RenderState::SrcBlend, uint32_t(BlendFactor::SrcAlpha));
  b.SetRenderState(RenderState::DestBlend,
                   uint32_t(alphaBlend ? BlendFactor::InvSrcAlpha : BlendFactor::One));
  b.SetRenderState(RenderState::AlphaBlendEnable, 1);
  b.SetRenderState(RenderState::Lighting, 0);
  b.SetVertexShader(nullptr);
  device.SetTextureByIndex(texture, 0);
  b.SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));

  const Mat4 shift = Translation(drawOffset.x, drawOffset.y, drawOffset.z);
  MeshManager* meshes = usesMesh && world ? world->GetMeshManager() : nullptr;
  Mesh* model = meshes ? meshes->Get(mesh) : nullptr;
  if (usesMesh && model) {
    Material saved = b.GetMaterial();
    b.SetRenderState(RenderState::DestBlend, uint32_t(BlendFactor::InvSrcAlpha));
    b.SetRenderState(RenderState::Lighting, 1);
    if (glossmap >= 0) {
      b.SetRenderState(RenderState::CullMode, uint32_t(CullMode::CounterClockwise));
      device.Textures().ApplyBlendMode(10, false);
      device.SetTextureByIndex(glossmap, 1);
    }
    for (const Particle& p : particles) {
      if (!p.alive) continue;
      // The inverse of a view from the particle along its velocity is the matrix that puts the
      // model there with its z axis along the flight. A velocity of zero gives no direction to
      // look in; when Inverse fails the particle is skipped.
      Mat4 look = LookAtLH(p.position, p.position + p.velocity, {0, 1, 0});
      Mat4 world;
      if (!Inverse(look, world)) continue;
      device.SetWorldTransform(world * shift);
      float f = life != 0 ? p.life / life : 0;
      Material m;
      m.diffuse = m.ambient = m.specular = {1, 1, 1, f};
      b.SetMaterial(m);
      model->DrawStatic(device, nullptr, nullptr, true);
    }
    b.SetMaterial(saved);
  } else if (vertices) {
    // Written straight into the buffer's storage, six corners a sprite.
    auto* out = static_cast<SpriteVertex*>(vertices->Lock(true));
    int written = 0;
    if (out) {
      const Vec3 corner[4] = {(up - across) * size, (up + across) * size, (-up - across) * size,
                              (across - up) * size};
      const int room = vertices->VertexCount() - 6;
      const Particle* p = particles.data();
      const Particle* const end = p + particles.size();
      for (int seen = 0; p != end && seen < liveCount && written <= room; ++p) {
        if (!p->alive) continue;
        ++seen;
        // Covering sprites fade out by their alpha alone; adding ones by both.
        const float f = Fade(*p);
        // An adding sprite fades twice, once in its colour and once through SrcAlpha: at f 0.5 a
        // red of 200 is stored as 100 and adds about 50.
        const PackedColor c = Faded(*p, alphaBlend ? 1 : f, f);
        SpriteVertex* q = out + written;
        q[0] = {p->position + corner[0], c, 0, 0};
        q[1] = {p->position + corner[2], c, 0, 1};
        q[2] = {p->position + corner[1], c, 1, 0};
        q[3] = {p->position + corner[3], c, 1, 1};
        q[4] = q[2];
        q[5] = q[1];
        written += 6;
      }
      vertices->Unlock();
    }
    device.SetWorldTransform(shift);
    if (written > 0)
      device.DrawBuffers(*vertices, nullptr, PrimitiveType::TriangleList, 0, written / 3);
  }

  if (lines && !lineVertices.empty()) {
    size_t n = 0;
    const Particle* p = particles.data();
    const Particle* const end = p + particles.size();
    for (int seen = 0; p != end && seen < liveCount && n + 2 <= lineVertices.size(); ++p) {
      if (!p->alive) continue;
      ++seen;
      const float f = LineFade(*p);
      lineVertices[n++] = {p->position, Faded(*p, f, f), 0, 0};
      // The tail lies a twentieth of a second back along the velocity, with alpha 0, so a particle
      // at 20 units a second draws a line one unit long that fades out backwards.
      lineVertices[n++] = {p->position - 0.05f * p->velocity, Faded(*p, f, 0), 1, 1};
    }
    device.SetWorldTransform(shift);
    if (n > 0) {
      b.SetFvf(kSpriteFvf);
      b.DrawPrimitiveUp(PrimitiveType::LineList, int(n / 2), lineVertices.data(),
                        sizeof(SpriteVertex));
      device.AddPolygons(int(n / 2));
    }
  }

  // Fixed values go back in, not the ones found on entry, and blending itself stays enabled.
  b.SetRenderState(RenderState::SrcBlend, uint32_t(BlendFactor::SrcAlpha));
  b.SetRenderState(RenderState::DestBlend, uint32_t(BlendFactor::InvSrcAlpha));
  b.SetRenderState(RenderState::CullMode, uint32_t(CullMode::CounterClockwise));
  b.SetRenderState(RenderState::ZWriteEnable, 1);
  b.SetRenderState(RenderState::Lighting, 1);
  device.SetWorldTransform(Mat4{});
}
