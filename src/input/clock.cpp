#include "input/clock.h"

namespace {
const auto kProcessStart = std::chrono::steady_clock::now();
}

uint32_t TimeMs() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - kProcessStart);
  return static_cast<uint32_t>(ms.count());
}

FrameTimer::FrameTimer() : startCount(std::chrono::steady_clock::now()) {
  previousTime = startTime = SecondsSinceStart();
}

float FrameTimer::SecondsSinceStart() const {
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - startCount;
  return static_cast<float>(elapsed.count());
}

uint32_t FrameTimer::Milliseconds() const {
  if (fixedStep > 0) return static_cast<uint32_t>(static_cast<int64_t>(fixedClock * 1000.0));
  return TimeMs();
}

float FrameTimer::Tick() {
  float reading;
  if (fixedStep > 0) {
    // The step itself, not a difference of two large float readings, which
    // would drift from it as the run goes on.
    fixedClock += fixedStep;
    reading = static_cast<float>(fixedClock);
    currentTime = reading;
    frameTime = fixedStep;
  } else {
    // Readings are floats: spin until the clock has moved far enough to change one.
    do {
      reading = SecondsSinceStart();
      currentTime = reading;
    } while (reading == previousTime);
    frameTime = reading - previousTime;
  }
  previousTime = reading;
  frameRate = 1 / frameTime;
  return frameTime;
}
