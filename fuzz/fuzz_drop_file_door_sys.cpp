// DOOR.SYS on any file contents: every field within its range, the call local or on a COM port.
#include <cstddef>
#include <cstdint>

#include "call/call_state.h"
#include "host/drop_file_door_sys.h"
#include "host_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadScratchDropFile("DOOR.SYS", data, size, ReadDoorSysLines);
  if (door.userName.length() > 255) __builtin_trap();
  if (!door.isLocal && (door.commPort == 0 || door.connectSpeed == 0)) __builtin_trap();
  if (!door.connectSpeedFlag && door.lockedSpeed <= 0) __builtin_trap();
  return 0;
}
