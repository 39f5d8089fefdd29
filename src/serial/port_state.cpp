// Driver state, the port table, the divisors and the modem control outputs.
#include "platform/console/console.h"
#include "serial/serial_port.h"

SerialPort serialPort;

const uint16_t DivisorTable[10] = {1047, 384, 96, 48, 24, 12, 6, 3, 2, 1};

void ComResetState() {
  serialPort.registersSaved = false;
  for (int port = 1; port <= 8; ++port) {
    serialPort.sharedMcr[port] = 0;
    serialPort.sharedMcrSaved[port] = false;
  }
  serialPort.is8250 = false;
  serialPort.is16450 = false;
  serialPort.hasFifo = false;
}

void ComInitTables() {
  constexpr uint16_t kBases[9] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8, 0, 0, 0, 0};
  constexpr uint8_t kIrqs[9] = {0, 4, 3, 4, 3, 0, 0, 0, 0};
  constexpr uint16_t kVectors[9] = {0, 0x0C, 0x0B, 0x0C, 0x0B, 0x08, 0x08, 0x08, 0x08};
  for (int port = 1; port <= 8; ++port) {
    serialPort.baseTable[port] = kBases[port];
    serialPort.irqTable[port] = kIrqs[port];
    serialPort.vectorTable[port] = kVectors[port];
  }
}

void ComInitState() {
  serialPort.installed = false;
  serialPort.rxCount = 0;
}

// The modem control operations touch the UART only while a port is open: a port the driver
// refused has no registers, and address 0 upwards belongs to other hardware.
void ComSetDtr(bool raise) {
  if (!serialPort.installed) return;
  uint16_t mcr = serialPort.baseAddress + kUartMcr;
  uint8_t value = PortIn(mcr);
  PortOut(mcr, raise ? value | kMcrDtr : value & ~kMcrDtr);
}

void ComPulseDtr() {
  ComSetDtr(false);
  crt_delay(500);
  ComSetDtr(true);
}

void ComEnableRts() {
  if (!serialPort.flowControl || !serialPort.installed) return;
  PortOut(serialPort.mcrPort, PortIn(serialPort.mcrPort) | kMcrRts);
}
