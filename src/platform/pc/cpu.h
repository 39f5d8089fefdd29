// The CPU's part of the PC: the interrupt flag, the vector table and taking an interrupt.
#pragma once

// Power-on: IF set, every vector on the BIOS's own handler.
void cpu_reset();
// The interrupt hook the machine runs at the end of every service.
void cpu_take_interrupt();
