// The drop file reader on any file contents.
#include <cstddef>
#include <cstdint>

#include "call/call_state.h"
#include "host/drop_file.h"
#include "host_files.h"
#include "platform/dos/io_result.h"
#include "platform/dos/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratchNode();
  WriteScratchFile("HXDOORS.DAT", data, size);
  ResetCall();
  AssignShared(door.dropFile, "HXDOORS.DAT");
  text_reset(door.dropFile);
  if (dos_io_result() != 0) __builtin_trap();
  ReadDropLines();
  text_close(door.dropFile);
  if (dos_io_result() != 0) __builtin_trap();
  if (door.userName.length() > 255) __builtin_trap();
  return 0;
}
