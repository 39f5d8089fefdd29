// The shared text file device and the open mode.
#include "sharefile/shared_text_file.h"

#include <cstring>

#include "platform/dos/files.h"
#include "platform/dos/io_result.h"

uint16_t lastDosError = 0;

namespace {

struct ShareModeEntry {
  uint8_t dos3;  // MS-DOS 3 or later: access and sharing
  uint8_t dos2;  // MS-DOS 2: access only
};

constexpr ShareModeEntry kShareModes[6] = {
    {0x20, 0}, {0x11, 1}, {0x02, 2}, {0x40, 0}, {0x41, 1}, {0x42, 2},
};

}  // namespace

void SetShareMode(uint8_t mode) {
  uint8_t major = 0, minor = 0;
  dos_version(major, minor);
  if (mode > 5) return;
  OpenMode = major >= 3 ? kShareModes[mode].dos3 : kShareModes[mode].dos2;
}

// The name field holds 79 characters and its terminator. A longer path is not cut (a cut path
// could name, or create, some other file): the name is left empty and every open fails.
void AssignShared(SharedTextFile& file, std::string_view path) {
  std::memset(file.name, 0, sizeof file.name);
  if (path.size() < sizeof file.name) std::memcpy(file.name, path.data(), path.size());
  file.handle = kNoHandle;
  file.mode = TextMode::Closed;
  file.bufferSize = 128;
  file.bufferPtr = file.buffer;
  file.openOp = SharedOpen;
}

void CloseSharedQuietly(SharedTextFile& file) {
  text_close(file);
  (void)dos_io_result();
}

uint16_t SharedOpen(SharedTextFile& file) {
  file.closeOp = SharedClose;
  file.flushOp = SharedFlush;
  int error = 0;
  if (file.mode == TextMode::Input) {
    SetShareMode(ShareDenyNoneReadWrite);
    error = dos_open(file.name, OpenMode, file.handle);
    file.transferOp = SharedRead;
  } else if (file.mode == TextMode::Output) {
    error = dos_create(file.name, 0, file.handle);
    file.transferOp = SharedWrite;
  }
  if (error != 0) {
    file.handle = kNoHandle;
    lastDosError = static_cast<uint16_t>(error);
  }
  file.bufferPos = 0;
  file.bufferEnd = 0;
  uint16_t result = file.handle == kNoHandle ? lastDosError : 0;
  SetShareMode(ShareReadWrite);
  return result;
}

// A read error is passed on, so that the reader's untested read ends the program with it
// instead of taking the failure for the end of the file.
uint16_t SharedRead(SharedTextFile& file) {
  uint16_t done = 0;
  int error = dos_read(file.handle, file.bufferPtr, file.bufferSize, done);
  file.bufferEnd = error == 0 ? done : 0;
  file.bufferPos = 0;
  return static_cast<uint16_t>(error);
}

// A failed or short write is reported (a full disk, say), so that a writer can keep the file it
// meant to replace rather than put a cut one in its place.
uint16_t SharedWrite(SharedTextFile& file) {
  uint16_t error = text_write_buffer(file);
  if (error != 0) lastDosError = error;
  return error;
}

uint16_t SharedFlush(SharedTextFile&) {
  return 0;
}

uint16_t SharedClose(SharedTextFile& file) {
  if (text_handle_is_a_file(file.handle)) (void)dos_close(file.handle);
  file.bufferPos = 0;
  file.bufferEnd = 0;
  SetShareMode(ShareReadWrite);
  return 0;
}
