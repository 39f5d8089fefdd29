// The clock, minutes played and left, the time-used line and the time allowance file.
#include "host/clock_time.h"

#include <string>

#include "call/call_state.h"
#include "host/numbers.h"
#include "platform/dos/clock.h"
#include "platform/dos/io_result.h"
#include "platform/dos/text_file.h"
#include "termio/colour_writer.h"

namespace {

constexpr int32_t kSecondsPerDay = 86400;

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

int32_t SecondsSinceMidnight() {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  dos_get_time(hour, minute, second, hundredths);
  return int32_t(hour) * 3600 + int32_t(minute) * 60 + second;
}

int32_t SecondsSince(int32_t start) {
  int32_t now = SecondsSinceMidnight();
  if (start > now) start -= kSecondsPerDay;
  return now - start;
}

int16_t MinutesPlayed() {
  return static_cast<int16_t>(SecondsSince(door.startClock) / 60);
}

int16_t TimeLeft() {
  return static_cast<int16_t>(int32_t(door.timeAllowed) - MinutesPlayed());
}

void ShowTimeUsed() {
  int16_t played = MinutesPlayed();
  Text line("You have been playing ");
  line += std::to_string(played);
  line += played == 1 ? " minute with " : " minutes with ";
  line += std::to_string(TimeLeft());
  line += " remaining.";
  WriteStyledLine(line.view(), kClassYellow, false);
}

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
