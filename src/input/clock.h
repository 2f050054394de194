// Game time. FrameTimer measures the frame time that every update steps by;
// the millisecond clock times carets, weapons, particles and the network.
#pragma once

#include <chrono>
#include <cstdint>

// Milliseconds since the process started, wrapping like a 32-bit count.
uint32_t TimeMs();

class FrameTimer {
 public:
  FrameTimer();

  // Seconds since construction.
  float SecondsSinceStart() const;
  // Waits until the clock has moved, then returns the time since the last
  // tick. With a fixed step set, returns that step instead of reading the clock.
  float Tick();

  // Replaces the clock's reading by a fixed step per tick (0 turns it off), so
  // that a replayed run is repeatable frame for frame.
  void SetFixedStep(float seconds) {
    fixedStep = seconds;
    fixedClock = previousTime;
  }

  float FrameTime() const { return frameTime; }
  float FrameRate() const { return frameRate; }
  // The game's millisecond clock: TimeMs(), or with a fixed step the steps
  // taken so far, so that what waits by it repeats frame for frame.
  uint32_t Milliseconds() const;
  float CurrentTime() const { return currentTime; }

 private:
  std::chrono::steady_clock::time_point startCount;
  float frameTime = 0;
  float previousTime = 0;
  float currentTime = 0;
  float startTime = 0;
  float frameRate = 0;
  float fixedStep = 0;
  double fixedClock = 0;  // the fixed-step reading, summed without float drift
};
