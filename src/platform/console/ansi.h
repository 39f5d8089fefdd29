// ANSI.SYS: console character output on the whole screen, with its own attribute.
#pragma once

#include <cstdint>

void ansi_reset();
// One character of INT 21h function 02h output: a control code, a glyph or part of an escape
// sequence.
void ansi_put(uint8_t ch);
uint8_t ansi_attr();
