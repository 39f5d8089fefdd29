// The program's clock and the minutes of the call.
#pragma once

#include <cstdint>

// Seconds since midnight: at least 0, below 86400.
int32_t SecondsSinceMidnight();
// Whole seconds from a clock reading to now; a start later than now was on the day before.
int32_t SecondsSince(int32_t start);
// A wait that looks only at the clock until SecondsSince(start) reaches seconds (and at its
// devices, which wake it) lets the machine sleep until then.
void IdleUntilSecondsSince(int32_t start, int32_t seconds);
int16_t MinutesPlayed();
int16_t TimeLeft();
