// Time of day and date from the machine's wall clock.
#include "platform/dos/clock.h"

#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

void dos_get_time(int& hour, int& minute, int& second, int& hundredths) {
  machine_service();
  WallTime now = clock_wall_now();
  hour = now.hour;
  minute = now.minute;
  second = now.second;
  hundredths = now.hundredths;
}

void dos_get_date(int& year, int& month, int& day, int& day_of_week) {
  machine_service();
  WallTime now = clock_wall_now();
  year = now.year;
  month = now.month;
  day = now.day;
  day_of_week = now.day_of_week;
}
