// The door's start-up of the caller's port and the UART line on the local screen.
#include <string>

#include "call/call_state.h"
#include "platform/console/console.h"
#include "platform/dos/process.h"
#include "platform/pc/pc.h"
#include "serial/serial_port.h"

void SerialStartup() {
  serialPort.parity = 'N';
  serialPort.dataBits = 8;
  serialPort.stopBits = 1;
  serialPort.configuredPort = door.commPort;
  serialPort.flowControl = true;
  serialPort.rtsRaised = true;
  ComInitTables();
  ComInitState();
  ComSetSpeed(ChoosePortSpeed());
  // A port number outside the table cannot reach the caller: say so and hand back at once.
  if (!serialPort.installed) {
    crt_writeln("\xFE Port " + std::to_string(door.commPort) + " has no UART; cannot go on.");
    Halt(1);
  }
  ComEnableRts();
  ComPurgeOutput();
  ComPurgeInput();
  std::string line = "\xFE ";
  if (serialPort.is8250)
    line += "8250";
  else if (serialPort.is16450)
    line += "16450";
  else if (serialPort.hasFifo)
    line += "16550";
  line += " UART detected.";
  crt_writeln(line);
}

void ReportUartLine() {
  console_report_next_line();
}

void StartCallerLine() {
  if (!door.isRemote) return;
  pc_set_port_named_by(std::string(door.dropFileName.view()));
  SerialStartup();
}
