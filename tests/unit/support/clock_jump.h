// A local time zone for one test, and a system clock step at a chosen monotonic moment.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine/machine.h"

// Sets TZ (and tzset) for its lifetime, putting the old value back after.
class LocalZone {
 public:
  explicit LocalZone(const char* zone);
  ~LocalZone();
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

 private:
  bool hadZone_ = false;
  std::string oldZone_;
};

// While it lives, the virtual wall clock is stepped by step_us once the monotonic clock
// reaches at_mono_us (checked at every platform call).
class WallStep {
 public:
  WallStep(uint64_t at_mono_us, int64_t step_us);
  ~WallStep();
  WallStep(const WallStep&) = delete;
  WallStep& operator=(const WallStep&) = delete;
  bool done() const { return done_; }

 private:
  static bool Service(void* ctx, uint64_t now_us);
  uint64_t at_;
  int64_t step_;
  bool done_ = false;
  MachineEvent step_at_{kNever, EventKind::Wake};
};
