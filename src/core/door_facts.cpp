// DoorFactsForPlatform: the drop files before DOOR32.SYS, the number reader, the door's
// help, the UART line for the sysop.
#include "core/door_facts.h"

#include "core/call_flow.h"
#include "host/drop_file.h"
#include "host/numbers.h"
#include "serial/serial_port.h"

DoorFacts DoorFactsForPlatform() {
  DoorFacts facts;
  facts.files_before_door32 = DropFilesBeforeDoor32();
  facts.number_or_zero = NumberOrZero;
  facts.help = CommandLineHelp();
  facts.port_use = ReportUartLine;
  return facts;
}
