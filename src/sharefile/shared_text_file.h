// The shared text file device: text files opened for input with deny-none sharing and
// created for output, and the process-wide open mode.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/record_file.h"
#include "platform/dos/text_file.h"

// A text file variable whose device operations are this device's.
using SharedTextFile = TextFile;

// The open mode byte of every open that does not choose its own (2 at start).
inline uint8_t& OpenMode = dos_file_mode;

enum ShareMode : uint8_t {
  ShareReadOnly = 0,
  ShareWriteOnly = 1,
  ShareReadWrite = 2,
  ShareDenyNoneRead = 3,
  ShareDenyNoneWrite = 4,
  ShareDenyNoneReadWrite = 5,
};

// MS-DOS error of the device's last failed call.
extern uint16_t lastDosError;

void AssignShared(SharedTextFile& file, std::string_view path);
void SetShareMode(uint8_t mode);

// Closes the file through the text file layer when its result does not matter.
void CloseSharedQuietly(SharedTextFile& file);

uint16_t SharedOpen(SharedTextFile& file);
uint16_t SharedRead(SharedTextFile& file);
uint16_t SharedWrite(SharedTextFile& file);
uint16_t SharedFlush(SharedTextFile& file);
uint16_t SharedClose(SharedTextFile& file);
