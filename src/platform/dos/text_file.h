// The buffered text file layer over device operations. The first line end read decides how a
// file's lines end: a CR (with or without an LF after it) makes CR the line end and a lone LF
// mere text, as in every DOS file; a lone LF makes LF the line end, a CR just before it being
// part of it. Ctrl-Z or the physical end ends the file. Written lines end with CR LF.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/files.h"
#include "platform/dos/pstring.h"

enum class TextMode : uint16_t { Closed, Input, Output };

struct TextFile;
using TextDeviceOp = uint16_t (*)(TextFile& f);  // 0 or a DOS error

struct TextFile {
  uint16_t handle = kNoHandle;
  TextMode mode = TextMode::Closed;
  uint16_t bufferSize = 128;
  uint16_t bufferPos = 0;  // input: next byte to take; output: bytes waiting
  uint16_t bufferEnd = 0;  // input: valid bytes
  uint8_t* bufferPtr = nullptr;
  TextDeviceOp openOp = nullptr;
  TextDeviceOp transferOp = nullptr;
  TextDeviceOp flushOp = nullptr;
  TextDeviceOp closeOp = nullptr;
  char name[80] = {};
  uint8_t buffer[128] = {};
  uint8_t lineEnd = 0;  // input: CR or LF once the first line end is read, 0 before
};

// Binds a variable to a path with the plain DOS file device (open in dos_file_mode / create).
// A path of 80 characters or more is not stored, so opening the variable fails with 3.
void text_assign(TextFile& f, std::string_view path);

// For a device on a DOS handle. The output transfer: writes what waits in the buffer and empties
// it; a short write is the run time's write fault (101).
uint16_t text_write_buffer(TextFile& f);
// Whether its close closes the handle: a file's, not one of the process's standard handles.
bool text_handle_is_a_file(uint16_t handle);

// The layer. Each sets dos_in_out_res on failure and does nothing while it is already set:
// 102 never assigned, 103 closing a variable that is not open, 104 reading from one not open
// for input, 105 writing to one not open for output, or the device's error. flushOp ends every
// read and write statement; an output variable's close transfers what waits, then closes.
void text_reset(TextFile& f);    // for input: closes if open, then openOp
void text_rewrite(TextFile& f);  // for output
bool text_eof(TextFile& f);      // at Ctrl-Z or the physical end
// Reads one line into a text of at most max characters; the rest of a longer line is skipped.
void text_read_line(TextFile& f, char* out, int max, int& length);
template <int N>
void text_read_line(TextFile& f, PString<N>& out) {
  char buf[N];
  int len = 0;
  text_read_line(f, buf, N, len);
  out.assign(std::string_view(buf, size_t(len)));
}
void text_write(TextFile& f, std::string_view text);
void text_write_line(TextFile& f, std::string_view text);  // text, CR, LF
// Output: transfers what waits in the buffer now rather than when it fills or at close.
void text_flush(TextFile& f);
void text_close(TextFile& f);
