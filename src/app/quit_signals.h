// SIGINT and SIGTERM end the game at any point. While the frame loop runs they
// ask it to stop after the current pass, so that the game shuts down in order;
// during start-up and loads, which check nothing, and for a second signal,
// the default action ends the process at once.
#pragma once

void InstallQuitSignals();
// True while the frame loop is there to see QuitSignalReceived().
void SetQuitSignalsGraceful(bool graceful);
bool QuitSignalReceived();
