// The program's parameters and its way out: the exit chain, the platform steps, the exit.
#include "platform/dos/process.h"

#include <cstdio>
#include <cstdlib>

#include "platform/machine/machine.h"

ExitProc dos_exit_proc = nullptr;
int dos_exit_code = 0;

namespace {

std::vector<std::string> g_params;
std::vector<void (*)()> g_platform_steps;

// Each nested Halt is one frame deeper. A chain procedure that halts and also puts itself back
// would never let the chain empty; past this depth the program's chain is given up so the
// platform steps still run and the process still ends.
constexpr int kMaxHaltDepth = 16;
int g_halt_depth = 0;

void run_chain() {
  for (;;) {
    ExitProc p = dos_exit_proc;
    if (p == nullptr) return;
    dos_exit_proc = nullptr;
    p();
  }
}

void run_platform_steps() {
  while (!g_platform_steps.empty()) {
    void (*step)() = g_platform_steps.back();
    g_platform_steps.pop_back();  // before the call: a Halt inside the step must not rerun it
    step();
  }
}

}  // namespace

void dos_set_params(const std::vector<std::string>& params) {
  g_params = params;
}

int dos_param_count() {
  return int(g_params.size());
}

Text dos_param_str(int i) {
  if (i < 1 || i > int(g_params.size())) return Text();
  return Text(g_params[size_t(i - 1)]);
}

void dos_add_platform_exit_step(void (*step)()) {
  g_platform_steps.push_back(step);
}

void Halt(int code) {
  // Once the program is ending, a caught signal has nothing left to end: it must not cut the
  // exit procedures short or replace the code already decided.
  machine_end_of_program();
  dos_exit_code = code;
  if (++g_halt_depth > kMaxHaltDepth) dos_exit_proc = nullptr;
  run_chain();
  run_platform_steps();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(dos_exit_code & 0xFF);
}
