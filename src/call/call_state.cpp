// The single instance of the call's state.
#include "call/call_state.h"

#include "call/serial_line.h"

DoorState door;
bool outputAborted = false;
SerialPort serialPort;

void ResetCall() {
  door = DoorState{};
  outputAborted = false;
  serialPort = SerialPort{};
}
