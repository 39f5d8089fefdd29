// The colour text writer.
#include "termio/colour_writer.h"

#include "call/call_state.h"
#include "platform/console/console.h"
#include "termio/output_writer.h"

namespace {

struct ClassColour {
  const char* sequence;  // 10 characters, ESC first
  uint8_t localForeground;
};

// The caller always gets the bold colour; locally classes 1 to 5 use the dark palette entries.
constexpr ClassColour kClassColours[8] = {
    {"", 7},
    {"\x1b[34;40;1m", 1},
    {"\x1b[32;40;1m", 2},
    {"\x1b[36;40;1m", 3},
    {"\x1b[31;40;1m", 4},
    {"\x1b[35;40;1m", 5},
    {"\x1b[33;40;1m", 14},
    {"\x1b[37;40;1m", 15},
};

// SGR 5 alone: a list ending in an empty parameter ("5;") reads as 5 then 0 to ECMA-48
// terminals, which would reset the colour just set.
constexpr std::string_view kBlinkSequence = "\x1b[5m";
constexpr std::string_view kResetSequence = "\x1b[00;40m";

}  // namespace

void WriteStyled(std::string_view text, ColourClass colourClass, bool blink) {
  Text sent(text);
  if (door.ansiEnabled && colourClass != kClassPlain) {
    crt_text_background(0);
    if (colourClass <= kClassWhite) {
      const ClassColour& colour = kClassColours[colourClass];
      sent.assign(colour.sequence);
      if (blink) sent += kBlinkSequence;
      sent += text;
      sent += kResetSequence;
      crt_text_color(colour.localForeground);
      if (blink) crt_text_color(colour.localForeground + 16);
    }
  } else {
    crt_text_color(7);
  }
  WriteOut(sent.view());
}

void WriteStyledLine(std::string_view text, ColourClass colourClass, bool blink) {
  Text line(text);
  line += "\r\n";
  WriteStyled(line.view(), colourClass, blink);
}
