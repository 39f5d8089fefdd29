// The PC's COM ports: which UART sits at which base address and IRQ, and its line.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/config/config.h"
#include "platform/pc/com_wiring.h"

struct Line;

// Puts a UART of the variant on the bus for every port and makes it a machine device; takes the
// lines over. A port with a line starts as a host leaves it; one without has nothing attached.
void com_attach(UartVariant variant, const std::array<Line*, 4>& lines);
// Lets the UARTs send what they still hold at their pace, then sends what the lines hold (until
// deadline_us at most), closes them and removes the UARTs.
void com_detach_all(uint64_t deadline_us);
// Called the first time the program programs or sends on a wired port (COM number 1-4).
void com_set_use_hook(void (*hook)(int com));
void com_set_unwired_use_hook(bool (*hook)(int com));
// The file that chose the program's port, named in the line about a port not wired.
void com_set_named_by(const std::string& who);
