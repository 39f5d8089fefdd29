// A scratch node directory for the host-file fuzz targets, made once per process.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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
