// DOOR.SYS, the common drop file of 52 lines (31 in its older short form).
#pragma once

// The lines of the open drop file into the call's state.
void ReadDoorSysLines();
