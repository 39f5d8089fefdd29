// DORINFOx.DEF on any file contents: every field within its range, the call local or on a port.
#include <cstddef>
#include <cstdint>

#include "call/call_state.h"
#include "host/drop_file_dorinfo.h"
#include "host_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadScratchDropFile("DORINFO2.DEF", data, size, ReadDorinfoLines);
  if (door.userName.length() > 255) __builtin_trap();
  if (door.nodeNumber != 2) __builtin_trap();
  if (!door.isLocal && (door.commPort == 0 || door.connectSpeed == 0)) __builtin_trap();
  return 0;
}
