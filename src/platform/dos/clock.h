// Time of day (steady: it never jumps), the local date, and random numbers.
#pragma once

#include <cstdint>

void dos_get_time(int& hour, int& minute, int& second, int& hundredths);
void dos_get_date(int& year, int& month, int& day, int& day_of_week);
// A waiting program's idle call: it has nothing to do before the clock reads this second of the
// day unless something comes (a key, a character, the carrier), so the machine need not wake it
// for the seconds before. As a multitasker's "release the time slice", with when it next looks.
void dos_idle_until_second(int32_t second_of_day);

// Seeds the generator from the time of day.
void dos_randomize();
void dos_seed_random(uint64_t seed);  // tests
// Uniform in 0 .. n-1 without modulo bias; 0 when n is 0.
uint32_t dos_random(uint32_t n);
