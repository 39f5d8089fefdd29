// The single instance of the call's state.
#include "core/door_state.h"

DoorState door;

void ResetDoorState() {
  door = DoorState{};
}
