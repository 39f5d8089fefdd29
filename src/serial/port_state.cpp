// Driver state, the port table, the divisors and the modem control outputs.
#include "platform/console/console.h"
#include "platform/pc/com_wiring.h"
#include "serial/serial_port.h"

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
  // COM 1 to 4 as the PC wires them; 5 to 8 have no UART.
  constexpr uint16_t kVectors[9] = {0, 0x0C, 0x0B, 0x0C, 0x0B, 0x08, 0x08, 0x08, 0x08};
  for (int port = 1; port <= 8; ++port) {
    bool wired = port <= int(kComWiring.size());
    serialPort.baseTable[port] = wired ? kComWiring[size_t(port - 1)].base : 0;
    serialPort.irqTable[port] = wired ? static_cast<uint8_t>(kComWiring[size_t(port - 1)].irq) : 0;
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
