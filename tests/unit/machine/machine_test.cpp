// The machine's service loop: spin detection, idle sleeps on descriptors and timers.
#include "platform/machine/machine.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "platform/machine/clock.h"

namespace {

struct FdDevice {
  int fd = -1;
  int ready_calls = 0;
  uint64_t event_us = kNever;
};

MachineDevice device_for(FdDevice& d) {
  MachineDevice m;
  m.ctx = &d;
  m.next_event_us = [](void* c, uint64_t) { return static_cast<FdDevice*>(c)->event_us; };
  m.wait_fds = [](void* c, pollfd* fds, int max) {
    FdDevice* dev = static_cast<FdDevice*>(c);
    if (dev->fd < 0 || max < 1) return 0;
    fds[0] = pollfd{dev->fd, POLLIN, 0};
    return 1;
  };
  m.fd_ready = [](void* c, int, short revents) {
    if (revents & POLLIN) ++static_cast<FdDevice*>(c)->ready_calls;
  };
  return m;
}

class MachineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    machine_reset();
    clock_use_real();
  }
};

TEST_F(MachineTest, SpinningSleepsAndActivityKeepsItAwake) {
  clock_use_virtual(WallTime{});
  for (int i = 0; i < 1000; ++i) {
    machine_activity();
    machine_service();
  }
  EXPECT_EQ(machine_idle_count(), 0u);
  for (int i = 0; i < 1000; ++i) machine_service();
  EXPECT_GT(machine_idle_count(), 0u);
}

TEST_F(MachineTest, VirtualIdleJumpsToTheNextDeviceEvent) {
  clock_use_virtual(WallTime{});
  FdDevice d;
  d.event_us = clock_mono_us() + 1234;
  machine_add_device(device_for(d));
  uint64_t start = clock_mono_us();
  machine_idle(kNever);
  EXPECT_EQ(clock_mono_us() - start, 1234u);
}

// With no device event the idle sleep ends at the wall clock's next whole second, no later, so
// a program watching the clock sees every second.
TEST_F(MachineTest, VirtualIdleWithNothingDueWakesAtTheNextWholeSecond) {
  struct {
    int hundredths;
    uint64_t extra_us;
  } cases[] = {{37, 1234}, {0, 0}, {99, 9999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hundredths);
    WallTime start;
    start.hour = 23;
    start.minute = 59;
    start.second = 58;
    start.hundredths = c.hundredths;
    clock_use_virtual(start);
    clock_advance_us(c.extra_us);
    machine_idle(kNever);
    EXPECT_EQ(clock_mono_us(), 1000000u);
    WallTime now = clock_wall_now();
    EXPECT_EQ(now.second, 59);
    EXPECT_EQ(now.hundredths, 0);
    machine_idle(kNever);
    EXPECT_EQ(clock_mono_us(), 2000000u);
    EXPECT_EQ(clock_wall_now().minute, 0);
  }
}

// A timed device event is met by spinning the last stretch: all of it when it is a few
// microseconds off, the last 100 us of a long wait. Anything else is slept for to the end.
TEST_F(MachineTest, IdlePlanSpinsOnlyTowardADeviceEvent) {
  const uint64_t now = 5000000;
  struct {
    const char* what;
    uint64_t device, other, sleep_until, spin_until;
  } cases[] = {
      {"already due", now, kNever, now, now},
      {"due in 3 us", now + 3, kNever, now, now + 3},
      {"due in 10 us", now + 10, kNever, now, now + 10},
      {"a character at 115200", now + 87, kNever, now + 87, now + 87},
      {"just short of a long wait", now + 999, kNever, now + 999, now + 999},
      {"a character at 2400", now + 4167, kNever, now + 4067, now + 4167},
      {"the next second first", now + 4167, now + 2000, now + 2000, now + 2000},
      {"the next second, nothing due", kNever, now + 700000, now + 700000, now + 700000},
      {"a delay ends with the event", now + 5000, now + 5000, now + 4900, now + 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IdlePlan p = machine_plan_idle(now, c.device, c.other);
    EXPECT_EQ(p.sleep_until_us, c.sleep_until);
    EXPECT_EQ(p.spin_until_us, c.spin_until);
  }
}

// Only a device's timed events are spun for: a line's housekeeping (a modem-line poll every
// 20 ms) or a console frame is slept for to the end, so a node idle on a serial line stays idle.
TEST_F(MachineTest, IdleSpinsOnlyForTimedDeviceEvents) {
  clock_use_virtual(WallTime{});
  static uint64_t plain_us, timed_us;
  MachineDevice m;
  m.next_event_us = [](void*, uint64_t) { return std::min(plain_us, timed_us); };
  m.next_timed_event_us = [](void*, uint64_t) { return timed_us; };
  machine_add_device(m);
  uint64_t now = clock_mono_us();
  plain_us = now + 20000;
  timed_us = kNever;
  machine_idle(kNever);
  EXPECT_EQ(clock_mono_us(), now + 20000);
  EXPECT_EQ(machine_last_idle_plan().sleep_until_us, now + 20000);
  now = clock_mono_us();
  timed_us = now + 4167;
  plain_us = now + 20000;
  machine_idle(kNever);
  EXPECT_EQ(clock_mono_us(), now + 4167);
  EXPECT_EQ(machine_last_idle_plan().sleep_until_us, now + 4067);
  // A plain event before the timed one ends the wait first, asleep.
  now = clock_mono_us();
  timed_us = now + 4167;
  plain_us = now + 3000;
  machine_idle(kNever);
  EXPECT_EQ(clock_mono_us(), now + 3000);
  EXPECT_EQ(machine_last_idle_plan().sleep_until_us, now + 3000);
}

// On the real clock an idle wait never ends before the device event it was planned for, however
// it is spent.
TEST_F(MachineTest, RealIdleEndsNoEarlierThanTheDeviceEvent) {
  FdDevice d;
  MachineDevice m = device_for(d);
  m.next_timed_event_us = m.next_event_us;
  machine_add_device(m);
  for (uint64_t wait_us : {5u, 300u, 2000u}) {
    SCOPED_TRACE(wait_us);
    d.event_us = clock_mono_us() + wait_us;
    machine_idle(kNever);
    EXPECT_GE(clock_mono_us(), d.event_us);
  }
}

// The slice request keeps what the sysop chose: a nice level stays, a batch task is left alone.
TEST_F(MachineTest, ShortSliceKeepsTheNiceLevelAndOtherPolicies) {
  std::thread([] {
    pid_t tid = pid_t(syscall(SYS_gettid));
    ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(tid), 7), 0);
    machine_request_short_slice();
    EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(tid)), 7);
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    sched_param none{};
    ASSERT_EQ(sched_setscheduler(0, SCHED_BATCH, &none), 0);
    EXPECT_FALSE(machine_request_short_slice());
    EXPECT_EQ(sched_getscheduler(0), SCHED_BATCH);
    EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(tid)), 7);
  }).join();
}

TEST_F(MachineTest, VirtualTimeStandsStillWhileADescriptorIsReady) {
  clock_use_virtual(WallTime{});
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  FdDevice d;
  d.fd = sv[0];
  machine_add_device(device_for(d));
  ASSERT_EQ(write(sv[1], "x", 1), 1);
  uint64_t start = clock_mono_us();
  machine_idle(kNever);
  EXPECT_EQ(clock_mono_us(), start);
  EXPECT_EQ(d.ready_calls, 1);
  close(sv[0]);
  close(sv[1]);
}

TEST_F(MachineTest, RealIdleWakesWhenTheDescriptorBecomesReadable) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  FdDevice d;
  d.fd = sv[0];
  machine_add_device(device_for(d));
  std::thread writer([&] {
    usleep(20000);
    ssize_t r = write(sv[1], "x", 1);
    (void)r;
  });
  // The deadline is far: only the descriptor (or a wall-clock second) ends the sleep.
  for (int i = 0; i < 3 && d.ready_calls == 0; ++i) machine_idle(clock_mono_us() + 5000000);
  writer.join();
  EXPECT_EQ(d.ready_calls, 1);
  close(sv[0]);
  close(sv[1]);
}

TEST_F(MachineTest, WaitUntilReachesItsDeadline) {
  uint64_t deadline = clock_mono_us() + 3000;
  machine_wait_until(deadline);
  EXPECT_GE(clock_mono_us(), deadline);
}

TEST_F(MachineTest, InterruptHookNeverNests) {
  static int depth, max_depth;
  depth = max_depth = 0;
  machine_set_interrupt_hook([] {
    ++depth;
    max_depth = std::max(max_depth, depth);
    machine_service();  // a handler's own platform call
    --depth;
  });
  machine_service();
  EXPECT_EQ(max_depth, 1);
}

}  // namespace
