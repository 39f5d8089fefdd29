// The local status line: caller, security level and speed on row 25, the dialogue above it.
#include "host/status_line.h"

#include <string>

#include "call/call_state.h"
#include "platform/console/console.h"

namespace {

constexpr uint8_t kBlue = 1, kLightGrey = 7, kYellow = 14, kWhite = 15, kBlack = 0;

void WriteAt(int column, std::string_view text) {
  crt_goto_xy(column, 1);
  crt_write(text);
}

void DrawRow25() {
  crt_window(1, 25, 80, 25);
  crt_text_color(kWhite);
  crt_clr_scr();
  WriteAt(1, "User:");
  WriteAt(40, "Security:");
  WriteAt(60, "Baud:");
  crt_text_color(ColourDisplayPresent() ? kYellow : kLightGrey);
  // The name is cut to end before the "Security:" label at column 40: written after the labels,
  // a longer one would overwrite that label and have its own end overwritten by the values, and
  // one of 74 characters or more would wrap and scroll the one-row window.
  WriteAt(7, door.userName.view().substr(0, 33));
  WriteAt(50, std::to_string(door.securityLevel));
  WriteAt(66, door.isLocal ? std::string("N/A") : std::to_string(door.connectSpeed));
}

}  // namespace

bool ColourDisplayPresent() {
  return crt_colour_display();
}

void DrawStatusLine() {
  crt_text_background(kBlue);
  if (door.dropLineOne >= 0) {
    int column = crt_where_x();
    int row = crt_where_y();
    DrawRow25();
    crt_window(1, 1, 80, 24);
    crt_goto_xy(column, row - 1);
  }
  if (!door.ansiEnabled) crt_text_color(kLightGrey);
  crt_text_background(kBlack);
}
