// The player's body in the world. The world embeds the local one; the network
// client creates others. The walking physics, weapons and controls belong to
// this class as well and are added with the avatar's own work; until then it
// behaves as a model entity with an avatar's health.
#pragma once

#include "entities/model_entity.h"

class Avatar : public ModelEntity {
 public:
  static constexpr float kFullHealth = 1000.0f;

  Avatar() { health = kFullHealth; }
};
