// The platform options on any command line and environment: one entry a line, NAME=VALUE lines
// starting QUORVEX_ are the environment, the others the program's parameters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/config/config.h"

namespace {

std::vector<std::pair<std::string, std::string>> g_env;

const char* fuzz_getenv(const char* name) {
  for (const auto& [n, v] : g_env)
    if (n == name) return v.c_str();
  return nullptr;
}

void require(bool ok) {
  if (!ok) __builtin_trap();
}

bool one_line(const std::string& s) {
  return !s.empty() && s.find('\n') == std::string::npos;
}

void check_line(const LineWiring& wiring) {
  switch (wiring.kind) {
    case LineKind::Listen:
    case LineKind::Connect:
      require(wiring.port >= 1 && wiring.port <= 65535 && !wiring.host.empty());
      break;
    case LineKind::Fd:
      require(wiring.fd >= 0);
      break;
    case LineKind::Tty:
      require(!wiring.device.empty());
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  g_env.clear();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    size_t eq = entry.find('=');
    if (entry.rfind("QUORVEX_", 0) == 0 && eq != std::string::npos)
      g_env.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    else
      args.push_back(entry);
    start = end + 1;
  }

  for (const std::string& a : args) {
    LineWiring wiring;
    std::string reason;
    if (config_parse_line(a, wiring, reason))
      check_line(wiring);
    else
      require(one_line(reason));
  }

  PlatformConfig cfg;
  std::string error;
  if (!config_parse(args, fuzz_getenv, cfg, error)) {
    require(one_line(error));
    require(error.rfind("--", 0) == 0 || error.rfind("QUORVEX_", 0) == 0);
    return 0;
  }
  require(error.empty());
  for (const std::string& a : args) require(a.rfind("--", 0) != 0);
  for (const LineWiring& wiring : cfg.com) check_line(wiring);
  if (cfg.console == ConsoleMode::Dump) require(!cfg.dump_path.empty());
  return 0;
}
