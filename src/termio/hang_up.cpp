// Hang-up: a DTR pulse, and when the modem keeps the carrier, two escape-and-ATH attempts.
#include "termio/hang_up.h"

#include <cstdlib>

#include "call/call_clock.h"
#include "platform/console/console.h"
#include "platform/dos/pstring.h"
#include "serial/serial_port.h"
#include "termio/carrier.h"
#include "termio/transmit.h"

namespace {

constexpr char kModemEscape = '\x01';

void WaitForModemReply() {
  int32_t replyStart = SecondsSinceMidnight();
  for (;;) {
    if (ReadRemoteChar() == '0') return;
    if (std::abs(SecondsSinceMidnight() - replyStart) >= 2) return;
    WaitSeconds(0.8);
  }
}

void DrainLine() {
  int32_t drainStart = SecondsSinceMidnight();
  while (serialPort.rxTail != 0 && !TimeElapsed(drainStart, 5)) {
    ComPurgeInput();
    ComPurgeOutput();
    crt_delay(50);
  }
}

}  // namespace

bool TimeElapsed(int32_t start, int16_t limit) {
  return SecondsSince(start) >= limit;
}

void WaitSeconds(double seconds) {
  int32_t start = SecondsSinceMidnight();
  while (std::abs(SecondsSinceMidnight() - start) < seconds) {
  }
}

void SendPaced(std::string_view text) {
  for (char c : text) {
    SendRemote(std::string_view(&c, 1));
    crt_delay(10);
  }
}

void SendPacedLine(std::string_view text) {
  Text line(text);
  line += '\r';
  SendPaced(line.view());
}

void HangUp() {
  if (CarrierDetected()) ComPulseDtr();
  crt_delay(200);
  if (!CarrierDetected()) return;
  DrainLine();
  crt_delay(100);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!CarrierDetected()) return;
    WaitSeconds(2);
    ComPurgeInput();
    SendPaced(std::string_view(&kModemEscape, 1));
    crt_delay(10);
    SendPaced(std::string_view(&kModemEscape, 1));
    crt_delay(10);
    SendPaced(std::string_view(&kModemEscape, 1));
    WaitForModemReply();
    SendPacedLine("ATH");
    WaitSeconds(0.3);
  }
}
