// The pace of the console's looks at its descriptors.
#include "platform/console/look_pace.h"

namespace {

constexpr uint64_t kLookIntervalUs = 2000;

}  // namespace

bool look_due(LookPace& pace, uint64_t now_us) {
  if (!pace.ready && now_us - pace.last_look_us < kLookIntervalUs) return false;
  pace.ready = false;
  pace.last_look_us = now_us;
  return true;
}
