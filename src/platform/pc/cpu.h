// The CPU's part of the PC: the interrupt flag, the vector table and taking an interrupt.
#pragma once

#include <cstdint>

// CLI and STI. Enabling takes a pending interrupt at once, as the CPU does after STI's next
// instruction.
void pc_disable_interrupts();
void pc_enable_interrupts();
bool pc_interrupts_enabled();

// An interrupt handler runs with interrupts disabled; returning is the IRET, which restores
// the flag. Handlers acknowledge the 8259s themselves.
using InterruptHandler = void (*)();
InterruptHandler GetIntVec(uint8_t vector);
void SetIntVec(uint8_t vector, InterruptHandler handler);

// The machine's side (pc_start). Power-on: IF set, every vector on the BIOS's own handler.
void cpu_reset();
// The interrupt hook the machine runs at the end of every service; true when one was taken.
bool cpu_take_interrupt();
