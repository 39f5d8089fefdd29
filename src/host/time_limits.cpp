// The time allowance file: minutes by security level.
#include "host/time_limits.h"

#include <string>

#include "call/call_state.h"
#include "host/numbers.h"
#include "platform/dos/io_result.h"
#include "platform/dos/text_file.h"

namespace {

// Reads one line of the allowance file; true with minutes set when it matches the level.
bool MatchLimitLine(const Text& line, int16_t& minutes) {
  std::string_view text = line.view();
  size_t comma = text.find(',');
  std::string_view keyPart =
      comma == std::string_view::npos ? std::string_view() : text.substr(0, comma);
  int errorPos = 0;
  int32_t key = ParseNumber(keyPart, errorPos);
  if (errorPos != 0 || static_cast<int16_t>(key) != door.securityLevel) return false;
  int32_t value = ParseNumber(text.substr(comma + 1), errorPos);
  if (errorPos != 0) return false;
  minutes = static_cast<int16_t>(value);
  return true;
}

void CloseQuietly(SharedTextFile& f) {
  text_close(f);
  (void)dos_io_result();
}

}  // namespace

void ReadTimeLimits() {
  text_reset(door.limitFile);
  if (dos_io_result() != 0) {
    CloseQuietly(door.limitFile);
    return;
  }
  for (;;) {
    bool atEnd = text_eof(door.limitFile);
    dos_io_check();
    if (atEnd) break;
    Text line;
    text_read_line(door.limitFile, line);
    dos_io_check();
    line = TrimBlanks(line.view());
    int16_t minutes = 0;
    if (MatchLimitLine(line, minutes)) {
      door.timeAllowed = minutes;
      break;
    }
  }
  CloseQuietly(door.limitFile);
}
