// The time-used line.
#include "game/time_used.h"

#include <string>

#include "call/call_clock.h"
#include "platform/dos/pstring.h"
#include "termio/colour_writer.h"

void ShowTimeUsed() {
  int16_t played = MinutesPlayed();
  Text line("You have been playing ");
  line += std::to_string(played);
  line += played == 1 ? " minute with " : " minutes with ";
  line += std::to_string(TimeLeft());
  line += " remaining.";
  WriteStyledLine(line.view(), kClassYellow, false);
}
