// Real and virtual clocks.
#include "platform/machine/clock.h"

#include <ctime>

namespace {

bool g_virtual = false;
uint64_t g_virtual_us = 0;   // virtual monotonic time
time_t g_virtual_epoch = 0;  // wall seconds (as UTC arithmetic) at g_virtual_us == 0
uint64_t g_ahead_us = 0;     // the time the machine ran ahead to

uint64_t real_mono_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

// The host's time of day moved on by the machine's lead.
timespec real_wall_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  uint64_t ns = uint64_t(ts.tv_nsec) + clock_lead_us() * 1000u;
  ts.tv_sec += time_t(ns / 1000000000u);
  ts.tv_nsec = long(ns % 1000000000u);
  return ts;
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

uint64_t clock_host_us() {
  return g_virtual ? g_virtual_us : real_mono_us();
}

uint64_t clock_mono_us() {
  uint64_t host = clock_host_us();
  return host > g_ahead_us ? host : g_ahead_us;
}

void clock_run_ahead_to(uint64_t us) {
  if (us > g_ahead_us) g_ahead_us = us;
}

uint64_t clock_mono_us_lead(uint64_t* lead_us) {
  uint64_t host = clock_host_us();
  *lead_us = g_ahead_us > host ? g_ahead_us - host : 0;
  return host > g_ahead_us ? host : g_ahead_us;
}

uint64_t clock_lead_us() {
  uint64_t host = clock_host_us();
  return g_ahead_us > host ? g_ahead_us - host : 0;
}

WallTime clock_wall_now() {
  tm t{};
  if (g_virtual) {
    uint64_t now = clock_mono_us();
    time_t s = g_virtual_epoch + time_t(now / 1000000u);
    gmtime_r(&s, &t);
    return from_tm(t, int(now % 1000000u / 10000u));
  }
  timespec ts = real_wall_now();
  localtime_r(&ts.tv_sec, &t);
  return from_tm(t, int(ts.tv_nsec / 10000000));
}

uint64_t clock_us_to_next_second() {
  if (g_virtual) return 1000000u - clock_mono_us() % 1000000u;
  return 1000000u - uint64_t(real_wall_now().tv_nsec) / 1000u;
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
  g_ahead_us = 0;
  g_virtual = true;
}

void clock_use_real() {
  g_virtual = false;
  g_ahead_us = 0;
}
bool clock_is_virtual() {
  return g_virtual;
}

void clock_advance_us(uint64_t us) {
  if (g_virtual) g_virtual_us += us;
}
