// The PC as the program drives it: I/O ports, and the CPU's interrupt flag and vector table
// (platform/pc/cpu.h).
// Every call here is a platform call: the devices catch up and a pending interrupt is taken.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/config/config.h"
#include "platform/pc/cpu.h"

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

// Builds the machine from the settings: the port bus, the 8259 pair, a UART of the chosen
// variant on every COM port, wired to its line or to nothing. A listen line waits here for its
// caller. Returns false with one line in error when a line cannot be had.
bool pc_start(const PlatformConfig& cfg, std::string& error);
// Lets the UARTs send what they hold at their pace (up to 1 s), sends what the lines still hold
// (up to 2 s in all while the callers take it), closes them and takes the devices off the bus. Safe
// to call more than once.
void pc_stop();

// Called the first time the program sets a speed, enables interrupts or sends on a wired COM
// port (1-4). A port with nothing attached says on stderr instead which option wires it.
void pc_set_port_use_hook(void (*hook)(int com));
// The same for a port with nothing attached; the hook returns true when it has said why.
void pc_set_unwired_use_hook(bool (*hook)(int com));
// Names the file that chose the port (the host's drop file) in that line.
void pc_set_port_named_by(const std::string& who);

struct Line;
// Builds the machine with the given lines (null: that COM port's UART has nothing attached) and
// takes them over: what pc_start does once its lines are open, and how tests wire memory lines.
void pc_start_with_lines(UartVariant uart, const std::array<Line*, 4>& lines);
