// The keyframes the game's code and scripts ask of every figure (player,
// gunmen, the guardian): standing, walking, running, aiming and shooting,
// wounded, dying and fallen.
#pragma once

#include <vector>

inline const std::vector<const char*> kFigureKeyframes = {
    "idle",     "idle1",  "idle2",   "walk1",   "walk2", "run1",  "run2",
    "aim",      "shooting", "recoil", "injured", "recover", "dead", "fallen"};
