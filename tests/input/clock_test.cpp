/*
 * Checks that frame steps stay exact and above zero, and that the millisecond counter agrees with
 * the timer's seconds.
 */
#include "input/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameTimer, FixedStepGivesExactlyTheStepHoweverLongTheRun) {
  FrameTimer timer;
  timer.SetFixedStep(1.0f / 60);
  float start = timer.CurrentTime();
  // Near 33,333 seconds neighbouring floats are 1/256 apart, so a step found by subtracting two
  // float readings could not equal 1/60.
  for (int i = 0; i < 2'000'000; ++i) ASSERT_EQ(timer.Tick(), 1.0f / 60) << "tick " << i;
  EXPECT_EQ(timer.FrameTime(), 1.0f / 60);
  EXPECT_FLOAT_EQ(timer.FrameRate(), 60);
  // Nine hours of game time, as far as a float reading can tell.
  EXPECT_NEAR(timer.CurrentTime() - start, 2'000'000 / 60.0, 0.01);
}

TEST(FrameTimer, TicksOnTheClockNeverGiveAZeroStep) {
  FrameTimer timer;
  for (int i = 0; i < 1000; ++i) {
    float step = timer.Tick();
    // A zero step would make the frame rate, 1 / step, infinite.
    ASSERT_GT(step, 0) << "tick " << i;
    ASSERT_EQ(timer.FrameRate(), 1 / step);
  }
}

TEST(TimeMs, CountsForwardInMilliseconds) {
  uint32_t before = TimeMs();
  FrameTimer timer;
  float t0 = timer.SecondsSinceStart();
  while (timer.SecondsSinceStart() - t0 < 0.02f) {
  }
  uint32_t after = TimeMs();
  // Allows one millisecond for rounding; unsigned subtraction stays correct if the counter wraps.
  EXPECT_GE(after - before, 19u);
  EXPECT_LT(after - before, 10'000u);
}

}  // namespace
