// The game's own script functions, one row each: the name scripts call it by,
// which is also the name of the game's function that implements it, and its
// argument count, checked exactly when a script compiles. Every script gets
// them, in this order, after "Print", "Sleep" and "CheckForKill".
//
// The rows are expanded by whoever binds them: the game to its functions
// (app/game_script_functions.cpp), shil to stand-ins that take the arguments
// and give the blank value. One list, so that a name, its count and its
// function cannot disagree.
#pragma once

#define GAME_SCRIPT_FUNCTIONS(X)  \
  X(MovieMode, 1)                 \
  X(SetMovieText, 1)              \
  X(SetMovieTitle, 1)             \
  X(SetWeather, 1)                \
  X(DrawWorld, 1)                 \
  X(GetTime, 0)                   \
  X(ClearScreen, 0)               \
  X(UpdateScreen, 0)              \
  X(PlayMusic, 1)                 \
  X(PauseMusic, 0)                \
  X(DrawImageCentered, 3)         \
  X(DrawImageFullscreen, 3)       \
  X(SaveCamera, 0)                \
  X(RestoreCamera, 0)             \
  X(SetCameraTarget, 1)           \
  X(SetCameraRotation, 3)         \
  X(RotationDrift, 3)             \
  X(ZoomDrift, 1)                 \
  X(SetCameraZoom, 1)             \
  X(OffsetDrift, 3)               \
  X(SetCameraOffset, 3)           \
  X(SetCameraFOV, 1)              \
  X(SetCameraFOVDrift, 1)         \
  X(ActivateEntityFunction, 2)    \
  X(SetEntityRotation, 4)         \
  X(SetEntityHealth, 2)           \
  X(GetEntityHealth, 1)           \
  X(SetEntityItem, 2)             \
  X(ChangeEntityState, 2)         \
  X(GetPlayerDistance, 1)         \
  X(SetObjective, 1)              \
  X(CountEnemies, 0)              \
  X(CountItems, 1)                \
  X(LoadLevel, 1)                 \
  X(ShowEndScreen, 1)
