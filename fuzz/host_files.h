// A scratch node directory for the host-file fuzz targets, made once per process.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "call/call_state.h"
#include "platform/dos/io_result.h"
#include "platform/dos/text_file.h"

inline void EnterScratchNode() {
  static bool done = false;
  if (done) return;
  char dir[] = "/tmp/quorvex-fuzz-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
  done = true;
}

inline void WriteScratchFile(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// A fresh call that reads data as the drop file name with read, as the call does; an open or a
// close of it that fails is a fault.
inline void ReadScratchDropFile(const char* name, const uint8_t* data, size_t size,
                                void (*read)()) {
  EnterScratchNode();
  WriteScratchFile(name, data, size);
  ResetCall();
  door.dropFileName = name;
  AssignShared(door.dropFile, name);
  text_reset(door.dropFile);
  if (dos_io_result() != 0) __builtin_trap();
  read();
  text_close(door.dropFile);
  if (dos_io_result() != 0) __builtin_trap();
}
