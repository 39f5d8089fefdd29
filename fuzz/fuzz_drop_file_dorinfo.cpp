// DORINFOx.DEF on any file contents: every field within its range, the call local or on a port.
#include <cstddef>
#include <cstdint>

#include "call/call_state.h"
#include "host/drop_file_dorinfo.h"
#include "host_files.h"
#include "platform/dos/io_result.h"
#include "platform/dos/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratchNode();
  WriteScratchFile("DORINFO2.DEF", data, size);
  ResetCall();
  door.dropFileName = "DORINFO2.DEF";
  AssignShared(door.dropFile, "DORINFO2.DEF");
  text_reset(door.dropFile);
  if (dos_io_result() != 0) __builtin_trap();
  ReadDorinfoLines();
  text_close(door.dropFile);
  if (dos_io_result() != 0) __builtin_trap();
  if (door.userName.length() > 255) __builtin_trap();
  if (door.nodeNumber != 2) __builtin_trap();
  if (!door.isLocal && (door.commPort == 0 || door.connectSpeed == 0)) __builtin_trap();
  return 0;
}
