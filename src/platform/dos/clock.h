// Time of day (steady: it never jumps), the local date, and random numbers.
#pragma once

#include <cstdint>

void dos_get_time(int& hour, int& minute, int& second, int& hundredths);
void dos_get_date(int& year, int& month, int& day, int& day_of_week);

// Seeds the generator from the time of day.
void dos_randomize();
void dos_seed_random(uint64_t seed);  // tests
// Uniform in 0 .. n-1 without modulo bias; 0 when n is 0.
uint32_t dos_random(uint32_t n);
