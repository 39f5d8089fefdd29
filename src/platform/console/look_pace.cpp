// The pace of the console's looks at its descriptors.
#include "platform/console/look_pace.h"

#include "platform/machine/machine.h"

namespace {

constexpr uint64_t kLookIntervalUs = 2000;

}  // namespace

bool look_due(LookPace& pace, uint64_t now_us) {
  uint64_t idle = machine_idle_count();
  if (idle == pace.idle_seen && now_us - pace.last_look_us < kLookIntervalUs) return false;
  pace.idle_seen = idle;
  pace.last_look_us = now_us;
  return true;
}
