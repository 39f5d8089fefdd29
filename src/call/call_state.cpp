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

void EndOutputAbort() {
  outputAborted = false;
}

uint16_t ChoosePortSpeed() {
  int32_t speed = door.connectSpeedFlag ? door.connectSpeed : door.lockedSpeed;
  return static_cast<uint16_t>(speed);
}
