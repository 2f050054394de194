// The game's table of running scripts as characters use it: each character
// runs an instance of its behaviour script and hands it its handle. Entities
// sit below the script host, so the application supplies it through the world.
#pragma once

#include <string_view>

class EntityScripts {
 public:
  virtual ~EntityScripts() = default;

  // A new instance of the script file in a slot of its own; -1 when every slot
  // is taken or the file cannot be opened.
  virtual int Load(std::string_view path) = 0;
  // An argument for the next Call of the script in slot.
  virtual void PushNumber(int slot, double value) = 0;
  // Calls the script function with the pushed arguments and runs it to its end.
  virtual void Call(int slot, std::string_view function, int argCount) = 0;
  // Every loaded script runs budget instructions.
  virtual void RunAll(int budget) = 0;
};
