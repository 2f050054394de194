/*
 * Loads a placed object from its INI file and keeps its mesh, particle stream and point light at
 * one position. Load fills in whichever of the three the file names, and UpdateBounds then carries
 * the placement to the emitter, the light, the box and the sphere. Each Update moves the object
 * first and its particles second, so the stream advances from the current emitter. While the
 * object has a holder it follows that holder, and it can be neither hit nor drawn.
 */
#include "world/static_object.h"

#include <algorithm>

#include "entities/mesh_manager.h"
#include "input/clock.h"
#include "render/graphics_device.h"
#include "files/ini_file.h"
#include "world/particle_system.h"
#include "world/world.h"

namespace {

bool Named(const std::string& value) { return value != IniFile::kNotFound; }

}  // namespace

StaticObject::StaticObject() = default;

StaticObject::~StaticObject() = default;

int StaticObject::Load(GraphicsDevice* device, EntityWorld* entityWorld, MeshManager* meshes,
                       SoundBank*, const std::string& path) {
  world = entityWorld;
  meshManager = meshes;
  // Null when the world is not a World; the object then adds no light and registers no particles
  // to draw.
  owner = dynamic_cast<World*>(entityWorld);
  std::string object = IniFile::ReadString(path, "graphics", "object");
  if (meshes && Named(object)) mesh = meshes->Acquire(object, true);
  ReadCollectible(path);
  health = kHealth;

  particleYOffset = float(IniFile::ReadInt(path, "graphics", "particle_y_offset", 0));
  std::string stream = IniFile::ReadString(path, "graphics", "particle_stream");
  if (Named(stream)) {
    particles = std::make_unique<ParticleSystem>();
    if (particles->Load(device, stream, owner))
      particles->emitter = {0, particleYOffset, 0};
    else
      particles.reset();
  }

  // A light needs a list to live in; the light record is this entity's own.
  if (IniFile::ReadInt(path, "light", "lighted", 0) != 0 && owner && !lighted) {
    light.red = float(IniFile::ReadNumber(path, "light", "red"));
    light.green = float(IniFile::ReadNumber(path, "light", "green"));
    light.blue = float(IniFile::ReadNumber(path, "light", "blue"));
    light.radius = float(IniFile::ReadNumber(path, "light", "radius"));
    light.position = {};
    // The list is given this entity itself. Once lighted is set, a second Load neither adds it
    // again nor reads new colours.
    owner->AddLight(*this);
    lighted = true;
  }
  // Last, because it needs the mesh and the offset read above, and moves the light off the origin.
  UpdateBounds();
  return 0;
}

void StaticObject::Move(float, EntityWorld&) {
  // Carried things go where their carrier goes, light and all.
  if (Entity* holder = Holder()) placement.position = holder->placement.position;
  UpdateBounds();
}

void StaticObject::Update(float dt, EntityWorld& w) {
  Move(dt, w);
  if (particles) particles->Update(dt);
}

void StaticObject::UpdateBounds() {
  const Vec3 p = placement.position;
  // The stream and the light follow the object even without a mesh.
  if (particles) particles->emitter = {p.x, p.y + particleYOffset, p.z};
  light.position = p;
  const Mesh* m = meshManager ? meshManager->Get(mesh) : nullptr;
  // Without a mesh the box and sphere keep their earlier values.
  if (!m) return;
  box.min = p + m->Box().min;
  box.max = p + m->Box().max;
  // The centre is half the mesh's top above the foot point: a top of 10 puts it 5 up.
  sphere.centre = {p.x, p.y + 0.5f * m->Box().max.y, p.z};
  sphere.radius = m->Radius() + 4;
}

void StaticObject::Act(int type, float, float, float) {
  if (type == 0 && particles) particles->continuous = !particles->continuous;
}

bool StaticObject::HitTest(Vec3 start, Vec3 end, HitRecord& hit) {
  // A carried object is in a pocket, not where it was picked up.
  const Mesh* m = meshManager ? meshManager->Get(mesh) : nullptr;
  if (!m || Holder()) return false;
  if (!m->SegmentTest(hitTransform.Of(placement), start, end, hit)) return false;
  TakeDamage(Segment{start, end}, end - start, hit);
  return true;
}

bool StaticObject::IsVisible(GraphicsDevice& device, const FrameTimer& timer, bool once) {
  if (once) {
    // The time is stamped before the view tests, so a second call in the same frame returns false
    // even if the first found the object hidden.
    if (lastDrawnFrame == timer.CurrentTime()) return false;
    lastDrawnFrame = timer.CurrentTime();
  }
  const Mesh* m = meshManager ? meshManager->Get(mesh) : nullptr;
  if (m && m->IsVisible(device, placement.position)) return true;
  // The mesh may be out of view while its smoke is not, so the stream's box gets its own test.
  if (!particles) return false;
  const float* b = particles->box;
  return device.BoxTest({b[0], b[1], b[2]}, {b[3], b[4], b[5]}) != kCullOutside;
}

void StaticObject::Draw(GraphicsDevice& device, MeshManager& meshes, Camera*, const FrameTimer&) {
  if (Holder()) return;
  if (Mesh* m = meshes.Get(mesh)) {
    device.SetWorldTransform(PlacementMatrix(placement));
    Mat4 eyeMatrix;
    Vec3 eye;
    if (Inverse(device.Backend().GetTransform(TransformType::View), eyeMatrix))
      eye = {eyeMatrix.m[3][0], eyeMatrix.m[3][1], eyeMatrix.m[3][2]};
    m->DrawStatic(device, &eye, &placement, false);
  }
  if (particles && owner) owner->RegisterParticles(particles.get(), this);
}
