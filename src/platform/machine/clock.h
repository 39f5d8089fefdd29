// The machine's time base: a monotonic microsecond clock and the local wall clock, real or
// virtual. Tests switch to the virtual clock, which moves only when the machine idles, sleeps
// or is told to.
//
// The machine's time is the host's, except that the machine may run ahead of it by a bounded
// lead (docs/timing.md): machine time = max(host time, the time run ahead to). Everything the
// program reads (clock_mono_us, clock_wall_now) is machine time.
#pragma once

#include <cstdint>

struct WallTime {
  int year = 2000, month = 1, day = 1, day_of_week = 6;  // 0 is Sunday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

uint64_t clock_mono_us();
// The host's own monotonic time (the wall clock the machine's lead is measured against).
uint64_t clock_host_us();
// Machine time jumps forward to us (never back); it stands until the host's time passes it.
void clock_run_ahead_to(uint64_t us);
// How far machine time is ahead of the host's.
uint64_t clock_lead_us();
// Machine time and its lead, from one reading of the host's clock.
uint64_t clock_mono_us_lead(uint64_t* lead_us);
WallTime clock_wall_now();
// Microseconds from now until the wall clock's next whole second.
uint64_t clock_us_to_next_second();

// Switches to a virtual clock that starts at the given local time (tests only).
void clock_use_virtual(const WallTime& start);
void clock_use_real();
bool clock_is_virtual();
// Moves the virtual clock forward; does nothing on the real clock.
void clock_advance_us(uint64_t us);
