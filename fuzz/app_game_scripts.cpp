// Scripts that call the game's own functions: any source, compiled as the
// game loads a script, run frame by frame with the game's budget and called
// by name as the game calls characters, against a started game with a named
// avatar, enemy, weapon and decoration in place.
#include <cstdint>
#include <memory>
#include <string_view>

#include "entities/avatar.h"
#include "entities/enemy.h"
#include "entities/weapon.h"
#include "fuzz_started_game.h"
#include "world/static_object.h"

namespace {

template <class T>
void Place(GameApp& app, int slot, const char* name, Vec3 position) {
  auto entity = std::make_unique<T>();
  entity->SetName(name);
  entity->placement.position = position;
  entity->UpdateBounds();
  app.GetWorld().SetPlaced(slot, std::move(entity));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GameApp app;
  if (!StartFuzzGame(app)) __builtin_trap();
  Place<Avatar>(app, 0, "a", {20, 0, 20});
  Place<Enemy>(app, 1, "e", {30, 0, 30});
  Place<Weapon>(app, 2, "w", {40, 0, 40});
  Place<StaticObject>(app, 3, "s", {50, 0, 50});
  WriteGameFile("../scripts/fuzz.shil", {reinterpret_cast<const char*>(data), size});
  ScriptManager& scripts = app.Scripts();
  const int slot = scripts.Load("..\\scripts\\fuzz.shil");
  for (int frame = 0; frame < 50; ++frame) StepFrame(app);
  if (scripts.Script(slot)) {
    scripts.Push(slot, ScriptValue::FromNumber(1));
    scripts.Call(slot, "f", 1);
  }
  for (int frame = 0; frame < 5; ++frame) StepFrame(app);
  return 0;
}
