// Telling an 8250, a 16450 and a 16550 apart; switching the FIFO off again.
#include "serial/serial_port.h"

namespace {

constexpr uint8_t kFifoEnableTrigger8 = kFcrEnable | kFcrTrigger8;
constexpr uint8_t kScratchTestValue = 0x7B;

}  // namespace

void ComDetectUart() {
  serialPort.is8250 = false;
  serialPort.is16450 = false;
  serialPort.hasFifo = false;
  PortOut(serialPort.iirPort, kFifoEnableTrigger8);
  if (PortIn(serialPort.iirPort) >= kIirFifo16550) serialPort.hasFifo = true;
  if (!serialPort.hasFifo) {
    uint16_t scratch = serialPort.baseAddress + kUartScr;
    PortOut(scratch, kScratchTestValue);
    if (PortIn(scratch) == kScratchTestValue)
      serialPort.is16450 = true;
    else
      serialPort.is8250 = true;
  }
}

void ComDisableFifo() {
  if (serialPort.hasFifo) PortOut(serialPort.iirPort, 0);
}
