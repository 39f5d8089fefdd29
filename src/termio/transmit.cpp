// The transmit path: each byte into the THR when it is empty, after CTS while flow control is on.
#include "termio/transmit.h"

#include "platform/console/console.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart_regs.h"
#include "serial/serial_port.h"

namespace {

void WaitTransmitterEmpty() {
  while ((PortIn(serialPort.lsrPort) & kLsrThrEmpty) == 0) {
  }
}

// The long wait for CTS: a key on the local keyboard or a byte from the caller ends it, and
// with it flow control for the rest of the call.
void ComCtsStall() {
  if (!serialPort.flowControl) return;
  serialPort.flowControl = ComWaitCts(50);
  if (serialPort.flowControl) return;
  do {
    serialPort.flowControl = ComWaitCts(5);
  } while (!serialPort.flowControl && !crt_key_pressed() && !ComCharReady());
  if (crt_key_pressed())
    while (crt_key_pressed()) crt_read_key();
}

}  // namespace

void ComSendDirect(const uint8_t* block, int16_t count) {
  for (int16_t i = 0; i < count; ++i) {
    if (serialPort.flowControl) {
      if ((PortIn(serialPort.msrPort) & kMsrCts) == 0 && !ComWaitCts(250)) ComCtsStall();
    }
    WaitTransmitterEmpty();
    PortOut(serialPort.dataPort, block[i]);
  }
}

void ComSend(const uint8_t* block, int16_t count) {
  ComSendDirect(block, count);
}

// The text is the block: its characters are the bytes sent.
void SendRemote(std::string_view text) {
  if (text.empty()) return;
  ComSend(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int16_t>(text.size()));
}
