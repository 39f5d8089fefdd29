// The time allowance reader on any file contents.
#include <cstddef>
#include <cstdint>

#include "call/call_state.h"
#include "host/time_limits.h"
#include "host_files.h"
#include "platform/dos/io_result.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratchNode();
  WriteScratchFile("HXQUORVX.LMT", data, size);
  ResetCall();
  door.securityLevel = size > 0 ? int16_t(data[0] % 16) : 10;
  door.timeAllowed = 77;
  AssignShared(door.limitFile, "HXQUORVX.LMT");
  ReadTimeLimits();
  if (dos_io_result() != 0) __builtin_trap();
  return 0;
}
