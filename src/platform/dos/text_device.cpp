// The plain text file device: a text variable on a DOS handle, opened in the current open mode
// for input and created for output.
#include <cstring>

#include "platform/dos/record_file.h"
#include "platform/dos/text_file.h"

namespace {

uint16_t plain_read(TextFile& f) {
  uint16_t done = 0;
  int err = dos_read(f.handle, f.bufferPtr, f.bufferSize, done);
  f.bufferPos = 0;
  f.bufferEnd = done;
  return uint16_t(err);
}

// Disk files are written in whole buffers and at close, as the run time did.
uint16_t plain_flush(TextFile&) {
  return 0;
}

uint16_t plain_close(TextFile& f) {
  int err = kDosOk;
  if (text_handle_is_a_file(f.handle)) err = dos_close(f.handle);
  f.handle = kNoHandle;
  f.bufferPos = 0;
  f.bufferEnd = 0;
  return uint16_t(err);
}

uint16_t plain_open(TextFile& f) {
  f.transferOp = f.mode == TextMode::Input ? plain_read : text_write_buffer;
  f.flushOp = plain_flush;
  f.closeOp = plain_close;
  f.bufferPos = 0;
  f.bufferEnd = 0;
  uint16_t handle = kNoHandle;
  int err = f.mode == TextMode::Input ? dos_open(f.name, dos_file_mode, handle)
                                      : dos_create(f.name, 0, handle);
  f.handle = handle;
  return uint16_t(err);
}

}  // namespace

uint16_t text_write_buffer(TextFile& f) {
  uint16_t done = 0;
  uint16_t count = f.bufferPos;
  int err = dos_write(f.handle, f.bufferPtr, count, done);
  f.bufferPos = 0;
  f.bufferEnd = 0;
  if (err != kDosOk) return uint16_t(err);
  return done < count ? uint16_t(kRtWriteFault) : 0;
}

bool text_handle_is_a_file(uint16_t handle) {
  return handle >= kDosFirstFileHandle && handle != kNoHandle;
}

void text_assign(TextFile& f, std::string_view path) {
  // A path that does not fit is not cut to another file's name: it is left empty, which no
  // open finds.
  std::memset(f.name, 0, sizeof f.name);
  if (path.size() < sizeof f.name) std::memcpy(f.name, path.data(), path.size());
  f.handle = kNoHandle;
  f.mode = TextMode::Closed;
  f.bufferSize = sizeof f.buffer;
  f.bufferPos = 0;
  f.bufferEnd = 0;
  f.bufferPtr = f.buffer;
  f.openOp = plain_open;
  f.transferOp = nullptr;
  f.flushOp = nullptr;
  f.closeOp = nullptr;
}
