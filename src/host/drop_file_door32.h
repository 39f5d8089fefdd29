// DOOR32.SYS, the drop file of today's hosts: eleven lines, read into the call's state.
#pragma once

// The eleven lines of the open drop file into the call's state.
void ReadDoor32Lines();
