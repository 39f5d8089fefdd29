// Platform start-up: options, DOS services, the PC and its lines, the console.
#include "platform/platform.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/config/config.h"
#include "platform/config/door32_line.h"
#include "platform/console/console.h"
#include "platform/dos/io_result.h"
#include "platform/dos/path.h"
#include "platform/dos/process.h"
#include "platform/machine/machine.h"
#include "platform/pc/pc.h"

namespace {

[[noreturn]] void refuse(const std::string& line) {
  std::fprintf(stderr, "hxquorvx: %s\n", line.c_str());
  std::exit(2);
}

// A caller on stdio that is this very terminal would be drawn over by the sysop's screen:
// then the terminal belongs to the caller and the console stays headless.
ConsoleMode console_for(const PlatformConfig& cfg) {
  if (cfg.console != ConsoleMode::Auto) return cfg.console;
  for (const LineSpec& line : cfg.com)
    if (line.kind == LineKind::Stdio && (isatty(0) || isatty(1))) return ConsoleMode::None;
  return ConsoleMode::Auto;
}

std::string current_directory() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : ".";
}

}  // namespace

void platform_start(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  PlatformConfig cfg;
  std::string error;
  if (!config_parse(
          args, [](const char* n) -> const char* { return std::getenv(n); }, cfg, error))
    refuse(error);
  if (cfg.help || cfg.version) {
    std::fputs(cfg.help ? config_help_text() : config_version_text(), stdout);
    std::exit(0);
  }
  std::string note;
  if (!door32_resolve_lines(cfg, current_directory(), error, note)) refuse(error);
  if (!note.empty()) std::fprintf(stderr, "hxquorvx: %s\n", note.c_str());
  dos_set_params(args);
  dos_set_drive_map(cfg.drive);
  machine_install_signal_handlers();
  machine_set_signal_hook([] { Halt(0); });
  if (!pc_start(cfg, error)) refuse(error);
  dos_add_platform_exit_step(pc_stop);
  if (!console_start(console_for(cfg), cfg.dump_path, error)) {
    pc_stop();
    refuse(error);
  }
  dos_add_platform_exit_step(console_stop);
  // Runs first: an undrawn console says on stderr why the program ended.
  dos_add_platform_exit_step([] { console_report_exit(dos_exit_code, dos_io_halt_reason()); });
  // The line the serial start-up shows once the caller's port is programmed (the UART found).
  pc_set_port_use_hook([](int) { console_report_next_line(); });
  if (!cfg.view_path.empty() && !console_offer_view(cfg.view_path, error)) {
    console_stop();
    pc_stop();
    refuse("--console: " + error);
  }
}
