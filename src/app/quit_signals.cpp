/*
 * Lets the first signal end the process or, in graceful mode, only raise a flag; both default
 * actions are restored first, so a second one is final.
 */
#include "app/quit_signals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t graceful = 0;
volatile std::sig_atomic_t received = 0;

void OnQuitSignal(int signal) {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  if (graceful) {
    received = 1;
  } else {
    std::raise(signal);
  }
}

}  // namespace

void InstallQuitSignals() {
  std::signal(SIGINT, OnQuitSignal);
  std::signal(SIGTERM, OnQuitSignal);
}

void SetQuitSignalsGraceful(bool on) { graceful = on ? 1 : 0; }

bool QuitSignalReceived() { return received != 0; }
