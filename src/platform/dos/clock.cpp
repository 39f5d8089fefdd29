// Time of day and date. The time of day is the machine's steady one, so that whatever the
// program measures with it survives a daylight-saving change or a clock step; the date is the
// local date as the system has it.
#include "platform/dos/clock.h"

#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

void dos_get_time(int& hour, int& minute, int& second, int& hundredths) {
  machine_service();
  uint64_t us = clock_steady_day_us();
  uint64_t seconds = us / 1000000u;
  hour = int(seconds / 3600u);
  minute = int(seconds / 60u % 60u);
  second = int(seconds % 60u);
  hundredths = int(us % 1000000u / 10000u);
}

void dos_idle_until_second(int32_t second_of_day) {
  if (second_of_day < 0) return;
  machine_watch_clock_from(uint64_t(second_of_day) * 1000000u);
}

void dos_get_date(int& year, int& month, int& day, int& day_of_week) {
  machine_service();
  WallTime now = clock_wall_now();
  year = now.year;
  month = now.month;
  day = now.day;
  day_of_week = now.day_of_week;
}
