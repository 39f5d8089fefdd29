// The clock and the minutes played and left.
#include "call/call_clock.h"

#include "call/call_state.h"
#include "platform/dos/clock.h"

namespace {

constexpr int32_t kSecondsPerDay = 86400;

}  // namespace

int32_t SecondsSinceMidnight() {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  dos_get_time(hour, minute, second, hundredths);
  return int32_t(hour) * 3600 + int32_t(minute) * 60 + second;
}

int32_t SecondsSince(int32_t start) {
  int32_t now = SecondsSinceMidnight();
  if (start > now) start -= kSecondsPerDay;
  return now - start;
}

void IdleUntilSecondsSince(int32_t start, int32_t seconds) {
  if (seconds <= 0 || seconds >= kSecondsPerDay) return;
  dos_idle_until_second((start + seconds) % kSecondsPerDay);
}

int16_t MinutesPlayed() {
  return static_cast<int16_t>(SecondsSince(door.startClock) / 60);
}

int16_t TimeLeft() {
  return static_cast<int16_t>(int32_t(door.timeAllowed) - MinutesPlayed());
}
