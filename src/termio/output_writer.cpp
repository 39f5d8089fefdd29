// The output writer: abort and sysop keys, the carrier test per character, echo to caller and
// screen.
#include "termio/output_writer.h"

#include "call/call_state.h"
#include "platform/console/console.h"
#include "serial/serial_port.h"
#include "termio/carrier.h"
#include "termio/key_input.h"
#include "termio/transmit.h"

namespace {

// The keys that silence all later output.
constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kCtrlK = 11;
constexpr uint8_t kSpace = ' ';

void EchoRemote(char c) {
  if (door.isRemote) SendRemote(std::string_view(&c, 1));
}

// Keeps row 25 (the status line) still: with the window on rows 1 to 24, an LF on its last row
// scrolls the window through the console's own output and leaves the cursor one row up, so that
// the DOS output's LF lands on row 24 instead of scrolling the whole screen. Only then: on a
// full-screen window the same steps would put the next line over the one just written.
void EchoLocal(char c) {
  ScreenWindow w = console_window();
  bool row24IsLast = w.bottom - w.top + 1 == 24;
  if (c == '\n' && crt_where_y() == 24 && row24IsLast) {
    crt_writeln();
    crt_goto_xy(crt_where_x(), 23);
  }
  dos_con_out(static_cast<uint8_t>(c));
}

}  // namespace

// A key waiting on either side is taken as GetKey takes it: an extended key whole, and the
// sysop's keys acted on, so that one pressed while text goes out is not lost.
void CheckAbort() {
  if (!(door.isRemote && ComCharReady()) && !crt_key_pressed()) return;
  uint8_t key = GetKey();
  if (key == kCtrlC || key == kCtrlK || key == kSpace) outputAborted = true;
}

void WriteOut(std::string_view text) {
  CheckAbort();
  if (outputAborted) return;
  for (char c : text) {
    if (door.isRemote) {
      CarrierCheck();
      EchoRemote(c);
    }
    EchoLocal(c);
  }
}

void WriteOutLine(std::string_view text) {
  Text line(text);
  line += "\r\n";
  WriteOut(line.view());
}

void NewLine() {
  WriteOutLine("");
}
