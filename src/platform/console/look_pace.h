// How often the console's devices look at their descriptors: at once when the machine's wait
// found one ready, and otherwise at most every 2 ms, so that a program that never waits still
// hears its input and a busy one does not make a system call per platform call.
#pragma once

#include <cstdint>

struct LookPace {
  uint64_t last_look_us = 0;
  bool ready = false;  // the machine's wait saw the descriptor ready
};

// True when it is time to look again; the look is then counted from now.
bool look_due(LookPace& pace, uint64_t now_us);
