// The machine's time base: a monotonic microsecond clock and the local wall clock, real or
// virtual. Tests switch to the virtual clock, which moves only when the machine idles, sleeps
// or is told to.
#pragma once

#include <cstdint>

struct WallTime {
  int year = 2000, month = 1, day = 1, day_of_week = 6;  // 0 is Sunday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

uint64_t clock_mono_us();
WallTime clock_wall_now();
// Microseconds from now until the wall clock's next whole second.
uint64_t clock_us_to_next_second();

// Switches to a virtual clock that starts at the given local time (tests only).
void clock_use_virtual(const WallTime& start);
void clock_use_real();
bool clock_is_virtual();
// Moves the virtual clock forward; does nothing on the real clock.
void clock_advance_us(uint64_t us);
