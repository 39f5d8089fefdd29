// Random numbers: xoshiro256** seeded through splitmix64, uniform ranges by rejection.
#include <cstdint>

#include "platform/dos/clock.h"

namespace {

uint64_t g_state[4] = {0x9E3779B97F4A7C15u, 0xBF58476D1CE4E5B9u, 0x94D049BB133111EBu, 1u};

uint64_t splitmix64(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

uint64_t rotl(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

uint64_t next_u64() {
  uint64_t result = rotl(g_state[1] * 5, 7) * 9;
  uint64_t t = g_state[1] << 17;
  g_state[2] ^= g_state[0];
  g_state[3] ^= g_state[1];
  g_state[1] ^= g_state[2];
  g_state[0] ^= g_state[3];
  g_state[2] ^= t;
  g_state[3] = rotl(g_state[3], 45);
  return result;
}

}  // namespace

void dos_seed_random(uint64_t seed) {
  // splitmix64 never gives four zero words, the one state xoshiro cannot leave.
  for (uint64_t& word : g_state) word = splitmix64(seed);
}

void dos_randomize() {
  int year = 0, month = 0, day = 0, weekday = 0;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  dos_get_date(year, month, day, weekday);
  dos_get_time(hour, minute, second, hundredths);
  uint64_t date = uint64_t(year) * 10000u + uint64_t(month) * 100u + uint64_t(day);
  uint64_t time = ((uint64_t(hour) * 60u + uint64_t(minute)) * 60u + uint64_t(second)) * 100u +
                  uint64_t(hundredths);
  dos_seed_random(date * 8640000u + time);
}

uint32_t dos_random(uint32_t n) {
  if (n == 0) return 0;
  // Draws below 2^32 mod n are the surplus that would favour the small results.
  uint32_t threshold = uint32_t(-n) % n;
  for (;;) {
    uint32_t r = uint32_t(next_u64() >> 32);
    if (r >= threshold) return r % n;
  }
}
