// The buffered text file layer: line reading and writing over a text variable's device.
#include "platform/dos/text_file.h"

#include "platform/dos/io_result.h"

namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kCtrlZ = 26;

// What a device may claim never exceeds the variable's own buffer.
uint16_t capacity(const TextFile& f) {
  return f.bufferSize < sizeof f.buffer ? f.bufferSize : uint16_t(sizeof f.buffer);
}

bool fail(uint16_t err) {
  if (err != 0) dos_in_out_res = err;
  return err != 0;
}

void open_for(TextFile& f, TextMode mode) {
  if (dos_in_out_res != 0) return;
  if (f.mode != TextMode::Closed) text_close(f);
  if (dos_in_out_res != 0) return;
  if (f.openOp == nullptr) {
    fail(kRtFileNotAssigned);
    return;
  }
  f.mode = mode;
  f.bufferPos = 0;
  f.bufferEnd = 0;
  f.lineEnd = 0;
  if (fail(f.openOp(f))) f.mode = TextMode::Closed;
}

// Makes a byte available; false at the physical end of the file (or a failed transfer).
bool fill(TextFile& f) {
  if (f.bufferPos < f.bufferEnd) return true;
  if (f.transferOp == nullptr || fail(f.transferOp(f))) {
    f.bufferPos = f.bufferEnd = 0;
    return false;
  }
  return f.bufferEnd > 0;
}

bool readable(TextFile& f) {
  if (dos_in_out_res != 0) return false;
  return !fail(f.mode == TextMode::Input ? 0 : kRtNotOpenForInput);
}

bool writable(TextFile& f) {
  if (dos_in_out_res != 0) return false;
  return !fail(f.mode == TextMode::Output ? 0 : kRtNotOpenForOutput);
}

// Ends a read or write statement.
void flush(TextFile& f) {
  if (dos_in_out_res == 0 && f.flushOp != nullptr) fail(f.flushOp(f));
}

void put(TextFile& f, std::string_view bytes) {
  for (char c : bytes) {
    // A device that left its buffer full, or has no transfer, cannot take the byte.
    if (f.transferOp == nullptr || f.bufferPos >= capacity(f)) {
      fail(kRtWriteFault);
      return;
    }
    f.bufferPtr[f.bufferPos++] = uint8_t(c);
    if (f.bufferPos >= capacity(f) && fail(f.transferOp(f))) return;
  }
}

// Takes the byte at bufferPos; true when it ends the line. A CR may have its LF in the next
// buffer. A byte that ends nothing is added to the line.
bool take_byte(TextFile& f, char* out, int max, int& length) {
  uint8_t c = f.bufferPtr[f.bufferPos++];
  if (c == kCr) {
    bool lf_follows = fill(f) && f.bufferPtr[f.bufferPos] == kLf;
    if (lf_follows) ++f.bufferPos;
    if (f.lineEnd != kLf) {  // the CR rule, or the file's first line end
      f.lineEnd = kCr;
      return true;
    }
    if (lf_follows) return true;  // the LF rule: CR LF ends a line as well
    if (length < max) out[length++] = char(c);
    return false;
  }
  if (c == kLf && f.lineEnd != kCr) {
    f.lineEnd = kLf;
    return true;
  }
  if (length < max) out[length++] = char(c);
  return false;
}

}  // namespace

void text_reset(TextFile& f) {
  open_for(f, TextMode::Input);
}

void text_rewrite(TextFile& f) {
  open_for(f, TextMode::Output);
}

bool text_eof(TextFile& f) {
  if (!readable(f)) return true;
  return !fill(f) || f.bufferPtr[f.bufferPos] == kCtrlZ;
}

void text_read_line(TextFile& f, char* out, int max, int& length) {
  length = 0;
  if (!readable(f)) return;
  // Ctrl-Z is left in place, so the end of the file stays where it is.
  while (fill(f) && f.bufferPtr[f.bufferPos] != kCtrlZ)
    if (take_byte(f, out, max, length)) break;
  flush(f);
}

void text_write(TextFile& f, std::string_view text) {
  if (!writable(f)) return;
  put(f, text);
  flush(f);
}

void text_write_line(TextFile& f, std::string_view text) {
  if (!writable(f)) return;
  put(f, text);
  if (dos_in_out_res == 0) put(f, "\r\n");
  flush(f);
}

void text_flush(TextFile& f) {
  if (!writable(f)) return;
  if (f.bufferPos > 0) fail(f.transferOp(f));
}

void text_close(TextFile& f) {
  if (dos_in_out_res != 0) return;
  if (f.mode == TextMode::Closed) {
    fail(kRtFileNotOpen);
    return;
  }
  uint16_t err = 0;
  if (f.mode == TextMode::Output && f.bufferPos > 0) err = f.transferOp(f);
  // The device is closed even after a failed transfer, so its handle is not lost.
  uint16_t close_err = f.closeOp != nullptr ? f.closeOp(f) : 0;
  f.mode = TextMode::Closed;
  fail(err != 0 ? err : close_err);
}
