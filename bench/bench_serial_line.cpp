// Figures for the serial model on a real socket: CPU while a driver spins on an idle port, paced
// output as a share of the line rate, unpaced throughput, and the latency of a caller's byte.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/line/line.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart_regs.h"

namespace {

constexpr uint16_t kBase = 0x3F8;

// The far end of COM1: a socket pair whose other end a thread drains, or feeds.
struct Rig {
  int caller = -1;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> drained{0};
  std::thread drainer;

  Rig(uint16_t divisor, bool paced, bool drain, bool fifo = true) {
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    caller = sv[1];
    LineSpec spec;
    spec.kind = LineKind::Fd;
    spec.fd = sv[0];
    spec.nopace = !paced;
    std::string error;
    Line* line = line_open(spec, error);
    if (!line) {
      std::fprintf(stderr, "bench: %s\n", error.c_str());
      std::exit(1);
    }
    machine_reset();
    pc_start_with_lines(UartVariant::U16550A, {line, nullptr, nullptr, nullptr});
    // As the door's driver opens a port: 8N1, FIFO at 8, DTR RTS OUT2, IER 0Dh, IRQ 4 unmasked.
    PortOut(kBase + kUartLcr, 0x83);
    PortOut(kBase + kUartDlm, uint8_t(divisor >> 8));
    PortOut(kBase + kUartDll, uint8_t(divisor));
    PortOut(kBase + kUartLcr, 0x03);
    PortOut(kBase + kUartFcr, fifo ? 0x81 : 0x00);
    PortOut(kBase + kUartMcr, 0x0B);
    PortOut(kBase + kUartIer, 0x0D);
    PortOut(0x21, PortIn(0x21) & ~0x10);
    if (drain) drainer = std::thread([this] { drain_loop(); });
  }
  ~Rig() {
    stop = true;
    if (drainer.joinable()) drainer.join();
    pc_stop();
    close(caller);
    machine_reset();
  }
  void drain_loop() {
    char buf[65536];
    while (!stop) {
      pollfd p{caller, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      ssize_t n = recv(caller, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) drained += uint64_t(n);
    }
  }
};

double cpu_seconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The receive side of a driver: what its handler stores, stamped when it is stored.
std::vector<uint64_t> g_stored_at;
std::atomic<size_t> g_stored_count{0};
void stamping_isr() {
  while (!(PortIn(kBase + kUartIir) & 1)) {
    while (PortIn(kBase + kUartLsr) & kLsrDataReady) {
      PortIn(kBase + kUartRbr);
      g_stored_at.push_back(clock_mono_us());
      g_stored_count = g_stored_at.size();
    }
  }
  PortOut(0x20, 0x20);
}

// The door waiting for a key: carrier test, ring test, clock reading, over and over.
void spin_once() {
  PortIn(kBase + kUartMsr);
  machine_service();
}

void BM_IdlePortSpinCpu(benchmark::State& state) {
  Rig rig(48, true, false);
  SetIntVec(0x0C, stamping_isr);
  for (auto _ : state) {
    double cpu0 = cpu_seconds();
    uint64_t t0 = clock_mono_us();
    while (clock_mono_us() - t0 < 3000000) spin_once();
    double wall = double(clock_mono_us() - t0) / 1e6;
    state.counters["cpu_s_per_wall_s"] = (cpu_seconds() - cpu0) / wall;
    state.counters["idle_sleeps_per_s"] = double(machine_idle_count()) / wall;
  }
}
BENCHMARK(BM_IdlePortSpinCpu)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PacedOutputShareOfLineRate(benchmark::State& state) {
  uint32_t bps = uint32_t(state.range(0));
  Rig rig(uint16_t(115200 / bps), true, true);
  double seconds = bps >= 9600 ? 2.0 : 3.0;
  for (auto _ : state) {
    // Start on a character boundary: one byte out, then measure from the next THRE.
    PortOut(kBase + kUartThr, 'x');
    while (!(PortIn(kBase + kUartLsr) & kLsrThrEmpty)) {
    }
    uint64_t t0 = clock_mono_us();
    uint64_t sent = 0;
    double cpu0 = cpu_seconds();
    while (clock_mono_us() - t0 < uint64_t(seconds * 1e6)) {
      while (!(PortIn(kBase + kUartLsr) & kLsrThrEmpty)) {
      }
      PortOut(kBase + kUartThr, uint8_t('a' + sent % 26));
      ++sent;
    }
    double wall = double(clock_mono_us() - t0) / 1e6;
    state.counters["share_of_line_rate"] = double(sent) / (wall * bps / 10.0);
    state.counters["cpu_s_per_wall_s"] = (cpu_seconds() - cpu0) / wall;
  }
}
BENCHMARK(BM_PacedOutputShareOfLineRate)
    ->Arg(115200)
    ->Arg(2400)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void send_unpaced(uint64_t bytes) {
  for (uint64_t i = 0; i < bytes; ++i) {
    while (!(PortIn(kBase + kUartLsr) & kLsrThrEmpty)) {
    }
    PortOut(kBase + kUartThr, uint8_t(i));
  }
}

void BM_UnpacedOutput(benchmark::State& state) {
  Rig rig(1, false, true);
  constexpr uint64_t kBytes = 1 << 20;
  for (auto _ : state) send_unpaced(kBytes);
  state.SetBytesProcessed(int64_t(state.iterations() * kBytes));
}
BENCHMARK(BM_UnpacedOutput)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A caller's byte arriving on the socket while the door spins, to its handler storing it. With
// the FIFO at trigger 8 a lone byte waits for the character time-out (4 character times) as on a
// real 16550, so that is taken off too: what is left is the platform's own delay.
void BM_CallerByteToHandler(benchmark::State& state) {
  uint32_t bps = uint32_t(state.range(0));
  bool fifo = state.range(1);
  Rig rig(uint16_t(115200 / bps), true, false, fifo);
  SetIntVec(0x0C, stamping_isr);
  double char_us = 10e6 / bps;
  double expected_us = fifo ? 5 * char_us : char_us;
  constexpr int kBytes = 100;
  for (auto _ : state) {
    g_stored_at.clear();
    g_stored_count = 0;
    std::vector<uint64_t> sent_at;
    std::thread caller([&] {
      for (int i = 0; i < kBytes; ++i) {
        usleep(useconds_t(2000 + 5 * char_us + (i * 7919) % 3000));
        sent_at.push_back(clock_mono_us());
        send(rig.caller, "k", 1, 0);
        while (g_stored_count < size_t(i + 1)) usleep(100);
      }
    });
    while (g_stored_count < size_t(kBytes)) spin_once();
    caller.join();
    std::vector<double> beyond;
    for (int i = 0; i < kBytes; ++i)
      beyond.push_back(double(g_stored_at[size_t(i)] - sent_at[size_t(i)]) - expected_us);
    std::sort(beyond.begin(), beyond.end());
    double sum = 0;
    for (double b : beyond) sum += b;
    state.counters["us_beyond_mean"] = sum / kBytes;
    state.counters["us_beyond_p50"] = beyond[kBytes / 2];
    state.counters["us_beyond_p99"] = beyond[kBytes * 99 / 100];
    state.counters["us_beyond_max"] = beyond.back();
  }
}
BENCHMARK(BM_CallerByteToHandler)
    ->ArgNames({"bps", "fifo"})
    ->Args({115200, 0})
    ->Args({2400, 0})
    ->Args({115200, 1})
    ->Args({2400, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // Under callgrind (bench/run.sh): only the unpaced output loop, counted by itself.
  if (const char* n = std::getenv("QUORVEX_CALLGRIND_BYTES")) {
    uint64_t bytes = std::strtoull(n, nullptr, 10);
    Rig rig(1, false, true);
    send_unpaced(1000);
    CALLGRIND_START_INSTRUMENTATION;
    send_unpaced(bytes);
    CALLGRIND_STOP_INSTRUMENTATION;
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
