// The game's script table as the world's characters reach it.
#pragma once

#include "entities/entity_scripts.h"
#include "script/script_manager.h"

// Adapter that passes each EntityScripts call on to one ScriptManager, wrapping plain numbers as
// ScriptValue on the way. It holds the manager by reference, so the manager must outlive it.
class CharacterScripts : public EntityScripts {
 public:
  explicit CharacterScripts(ScriptManager& manager) : manager(manager) {}

  int Load(std::string_view path) override { return manager.Load(path); }
  void PushNumber(int slot, double value) override {
    manager.Push(slot, ScriptValue::FromNumber(value));
  }
  void Call(int slot, std::string_view function, int argCount) override {
    manager.Call(slot, function, argCount);
  }
  void RunAll(int budget) override { manager.RunAll(budget); }

 private:
  ScriptManager& manager;
};
