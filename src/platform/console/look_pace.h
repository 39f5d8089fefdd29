// How often the console's devices look at their descriptors: after every idle sleep of the
// machine (poll saw something) and otherwise at most every 2 ms, so a busy program does not make
// a system call per platform call.
#pragma once

#include <cstdint>

struct LookPace {
  uint64_t last_look_us = 0;
  uint64_t idle_seen = 0;
};

// True when it is time to look again; the look is then counted from now.
bool look_due(LookPace& pace, uint64_t now_us);
