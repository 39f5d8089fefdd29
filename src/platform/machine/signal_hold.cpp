// Holding off the signals that end the call.
#include "platform/machine/signal_hold.h"

#include <cstdint>

#include "platform/machine/clock.h"

namespace {

int g_depth = 0;
uint64_t g_until_us = 0;

}  // namespace

void machine_hold_signals(unsigned limit_ms) {
  if (g_depth++ == 0) g_until_us = clock_mono_us() + uint64_t(limit_ms) * 1000u;
}

void machine_release_signals() {
  if (g_depth > 0) --g_depth;
}

bool machine_signals_held() {
  return g_depth > 0 && clock_mono_us() < g_until_us;
}
