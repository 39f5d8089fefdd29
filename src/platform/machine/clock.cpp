// Real and virtual clocks.
#include "platform/machine/clock.h"

#include <ctime>

namespace {

bool g_virtual = false;
uint64_t g_virtual_us = 0;   // virtual monotonic time
time_t g_virtual_epoch = 0;  // wall seconds (as UTC arithmetic) at g_virtual_us == 0

uint64_t real_mono_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

WallTime from_tm(const tm& t, int hundredths) {
  WallTime w;
  w.year = t.tm_year + 1900;
  w.month = t.tm_mon + 1;
  w.day = t.tm_mday;
  w.day_of_week = t.tm_wday;
  w.hour = t.tm_hour;
  w.minute = t.tm_min;
  w.second = t.tm_sec;
  w.hundredths = hundredths;
  return w;
}

}  // namespace

uint64_t clock_mono_us() {
  return g_virtual ? g_virtual_us : real_mono_us();
}

WallTime clock_wall_now() {
  tm t{};
  if (g_virtual) {
    time_t s = g_virtual_epoch + time_t(g_virtual_us / 1000000u);
    gmtime_r(&s, &t);
    return from_tm(t, int(g_virtual_us % 1000000u / 10000u));
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  localtime_r(&ts.tv_sec, &t);
  return from_tm(t, int(ts.tv_nsec / 10000000));
}

uint64_t clock_us_to_next_second() {
  if (g_virtual) return 1000000u - g_virtual_us % 1000000u;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return 1000000u - uint64_t(ts.tv_nsec) / 1000u;
}

void clock_use_virtual(const WallTime& start) {
  tm t{};
  t.tm_year = start.year - 1900;
  t.tm_mon = start.month - 1;
  t.tm_mday = start.day;
  t.tm_hour = start.hour;
  t.tm_min = start.minute;
  t.tm_sec = start.second;
  g_virtual_epoch = timegm(&t);
  g_virtual_us = uint64_t(start.hundredths) * 10000u;
  g_virtual = true;
}

void clock_use_real() {
  g_virtual = false;
}
bool clock_is_virtual() {
  return g_virtual;
}

void clock_advance_us(uint64_t us) {
  if (g_virtual) g_virtual_us += us;
}
