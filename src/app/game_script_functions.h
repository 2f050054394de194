// The game's own script functions: movie mode and captions, weather, the
// screen and images, music, the camera and its drifts, and named entities.
// Every script gets them after "Print", "Sleep" and "CheckForKill".
#pragma once

#include <vector>

#include "script/script_manager.h"

class GameApp;

struct GameScriptSignature {
  const char* name;
  int paramCount;  // exactly this many
};

// Names and argument counts in registration order; tools that compile the
// game's scripts without a game register these too.
inline constexpr GameScriptSignature kGameScriptSignatures[] = {
    {"MovieMode", 1},         {"SetMovieText", 1},          {"SetMovieTitle", 1},
    {"SetWeather", 1},        {"DrawWorld", 1},             {"GetTime", 0},
    {"ClearScreen", 0},       {"UpdateScreen", 0},          {"PlayMusic", 1},
    {"PauseMusic", 0},        {"DrawImageCentered", 3},     {"DrawImageFullscreen", 3},
    {"SaveCamera", 0},        {"RestoreCamera", 0},         {"SetCameraTarget", 1},
    {"SetCameraRotation", 3}, {"RotationDrift", 3},         {"ZoomDrift", 1},
    {"SetCameraZoom", 1},     {"OffsetDrift", 3},           {"SetCameraOffset", 3},
    {"SetCameraFOV", 1},      {"SetCameraFOVDrift", 1},     {"ActivateEntityFunction", 2},
    {"SetEntityRotation", 4}, {"SetEntityHealth", 2},       {"GetEntityHealth", 1},
    {"SetEntityItem", 2},     {"ChangeEntityState", 2},     {"GetPlayerDistance", 1},
};

// The functions, working on app.
std::vector<ScriptFunctionRegistration> GameScriptFunctions(GameApp& app);
