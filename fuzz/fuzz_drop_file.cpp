// The drop file reader on any file contents.
#include <cstddef>
#include <cstdint>

#include "call/call_state.h"
#include "host/drop_file.h"
#include "host_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadScratchDropFile("HXDOORS.DAT", data, size, ReadDropLines);
  if (door.userName.length() > 255) __builtin_trap();
  return 0;
}
