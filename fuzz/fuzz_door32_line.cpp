// The platform's reading of DOOR32.SYS for --comN=door32, on any file contents. The first byte
// chooses which ports ask for it and whether one of the board's own drop files lies beside it.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/door_facts.h"
#include "host_files.h"
#include "platform/config/door32_line.h"

namespace {

void require(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  EnterScratchNode();
  uint8_t choice = data[0];
  WriteScratchFile("door32.sys", data + 1, size - 1);
  bool board_file = choice & 0x10;
  if (board_file)
    WriteScratchFile("HXDOORS.DAT", data, 0);
  else
    unlink("HXDOORS.DAT");

  PlatformConfig cfg;
  for (size_t i = 0; i < cfg.com.size(); ++i)
    if (choice & (1u << i)) cfg.com[i].kind = LineKind::Door32;
  cfg.com[1].telnet = choice & 0x20;
  std::string error, note;
  if (!door32_resolve_lines(cfg, DoorFactsForPlatform(), ".", error, note)) {
    require(!error.empty() && error.find('\n') == std::string::npos);
    require(error.rfind("--com", 0) == 0);
    return 0;
  }
  require(error.empty());
  for (size_t i = 0; i < cfg.com.size(); ++i) {
    const LineWiring& wiring = cfg.com[i];
    if (!(choice & (1u << i))) {
      require(wiring.kind == LineKind::None);
      continue;
    }
    require(wiring.kind == LineKind::None || wiring.kind == LineKind::Fd);
    if (board_file) require(wiring.kind == LineKind::None && !note.empty());
    if (wiring.kind == LineKind::Fd) require(wiring.fd >= 0 && fcntl(wiring.fd, F_GETFL) >= 0);
  }
  return 0;
}
