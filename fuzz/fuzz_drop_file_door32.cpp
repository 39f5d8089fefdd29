// DOOR32.SYS on any file contents: the door's reader, and the platform's reading of the same
// file for --com1=door32, which must agree on whether the call is local.
#include <cstddef>
#include <cstdint>
#include <string>

#include "call/call_state.h"
#include "core/door_facts.h"
#include "host/drop_file_door32.h"
#include "host_files.h"
#include "platform/config/door32_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadScratchDropFile("DOOR32.SYS", data, size, ReadDoor32Lines);
  if (door.userName.length() > 255) __builtin_trap();
  if (door.connectSpeed == 0 || door.connectSpeed != door.lockedSpeed) __builtin_trap();

  PlatformConfig cfg;
  cfg.com[0].kind = LineKind::Door32;
  std::string error, note;
  if (door32_resolve_lines(cfg, DoorFactsForPlatform(), ".", error, note)) {
    // A note only says what an open handle that is no connection is.
    if (!note.empty() && note.find("not a connection") == std::string::npos) __builtin_trap();
    if ((cfg.com[0].kind == LineKind::None) != door.isLocal) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
