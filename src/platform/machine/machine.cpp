// Device servicing, interrupt delivery hook, spin detection and idle sleeping.
#include "platform/machine/machine.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <vector>

#include "platform/machine/clock.h"

namespace {

// Calls without a change before the machine treats the program as spinning. The door's
// tightest wait loops make three or four platform calls a turn.
constexpr int kSpinCalls = 64;
// A virtual CPU is not infinitely fast: each platform call costs it this much time, so a
// program that polls the clock always sees it move.
constexpr uint64_t kVirtualCallUs = 1;

std::vector<MachineDevice> g_devices;
void (*g_deliver)() = nullptr;
void (*g_on_signal)() = nullptr;
bool g_servicing = false;
bool g_delivering = false;
int g_spin = 0;
uint64_t g_idle_count = 0;

volatile sig_atomic_t g_signal_caught = 0;
int g_signal_pipe[2] = {-1, -1};

void on_signal(int) {
  g_signal_caught = 1;
  if (g_signal_pipe[1] >= 0) {
    char b = 1;
    ssize_t r = write(g_signal_pipe[1], &b, 1);
    (void)r;
  }
}

void drain_signal_pipe() {
  char buf[16];
  while (g_signal_pipe[0] >= 0 && read(g_signal_pipe[0], buf, sizeof buf) > 0) {
  }
}

void service_devices() {
  if (g_servicing) return;
  g_servicing = true;
  uint64_t now = clock_mono_us();
  for (size_t i = 0; i < g_devices.size(); ++i)
    if (g_devices[i].service) g_devices[i].service(g_devices[i].ctx, now);
  g_servicing = false;
}

void run_hooks() {
  if (g_delivering) return;
  if (g_signal_caught && g_on_signal) {
    g_signal_caught = 0;
    drain_signal_pipe();
    g_on_signal();
  }
  if (g_deliver) {
    g_delivering = true;
    g_deliver();
    g_delivering = false;
  }
}

uint64_t next_event(uint64_t now) {
  uint64_t next = kNever;
  for (const MachineDevice& d : g_devices)
    if (d.next_event_us) next = std::min(next, d.next_event_us(d.ctx, now));
  return next;
}

}  // namespace

void machine_add_device(const MachineDevice& device) { g_devices.push_back(device); }

void machine_remove_device(void* ctx) {
  g_devices.erase(std::remove_if(g_devices.begin(), g_devices.end(),
                                 [ctx](const MachineDevice& d) { return d.ctx == ctx; }),
                  g_devices.end());
}

void machine_set_interrupt_hook(void (*deliver)()) { g_deliver = deliver; }
void machine_set_signal_hook(void (*hook)()) { g_on_signal = hook; }

void machine_install_signal_handlers() {
  if (g_signal_pipe[0] < 0 && pipe2(g_signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
    g_signal_pipe[0] = g_signal_pipe[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGPIPE}) sigaction(sig, &sa, nullptr);
}

void machine_activity() { g_spin = 0; }

void machine_service() {
  if (clock_is_virtual()) clock_advance_us(kVirtualCallUs);
  service_devices();
  run_hooks();
  if (!g_delivering && ++g_spin >= kSpinCalls) {
    g_spin = 0;
    machine_idle(kNever);
  }
}

void machine_idle(uint64_t deadline_us) {
  ++g_idle_count;
  uint64_t now = clock_mono_us();
  uint64_t until = std::min({deadline_us, next_event(now), now + clock_us_to_next_second()});
  std::vector<pollfd> fds;
  for (const MachineDevice& d : g_devices) {
    if (!d.wait_fd) continue;
    short events = 0;
    int fd = d.wait_fd(d.ctx, &events);
    if (fd >= 0 && events) fds.push_back(pollfd{fd, events, 0});
  }
  if (g_signal_pipe[0] >= 0) fds.push_back(pollfd{g_signal_pipe[0], POLLIN, 0});
  if (clock_is_virtual()) {
    poll(fds.data(), fds.size(), 0);
    if (until > now) clock_advance_us(until - now);
  } else if (until > now) {
    // Round up so that a wake-up for the next second never comes a hair early.
    uint64_t wait_us = until - now;
    int wait_ms = int(std::min<uint64_t>((wait_us + 999) / 1000, 1000));
    poll(fds.data(), fds.size(), wait_ms);
  }
  service_devices();
  run_hooks();
}

void machine_wait_until(uint64_t deadline_us) {
  for (;;) {
    if (clock_is_virtual()) clock_advance_us(kVirtualCallUs);
    service_devices();
    run_hooks();
    if (clock_mono_us() >= deadline_us) return;
    machine_idle(deadline_us);
  }
}

void machine_reset() {
  g_devices.clear();
  g_deliver = nullptr;
  g_on_signal = nullptr;
  g_servicing = g_delivering = false;
  g_spin = 0;
  g_idle_count = 0;
  g_signal_caught = 0;
}

uint64_t machine_idle_count() { return g_idle_count; }
