// A file of fixed-size records, opened in the current open mode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/files.h"

// The open mode byte used by every open that does not choose its own; 2 at start.
extern uint8_t dos_file_mode;

struct RecordFile {
  uint16_t handle = kNoHandle;
  uint16_t record_size = 0;
  bool open = false;
  std::string name;
};

// Every operation sets dos_in_out_res on failure; none runs while it is already set, except
// record_assign, which opens nothing.
void record_assign(RecordFile& f, std::string_view path);
// Opens an existing file in dos_file_mode, closing the variable first if it is open. A record
// size of 0 is refused with 12.
void record_reset(RecordFile& f, uint16_t record_size);
int32_t record_count(RecordFile& f);  // whole records
void record_seek(RecordFile& f, int32_t record);
void record_read(RecordFile& f, void* record);  // 100 when a whole record is not there
void record_close(RecordFile& f);               // 103 when not open
