// The PC/AT's two 8259A interrupt controllers: master at 20h, slave at A0h on master IRQ 2.
#pragma once

#include <cstdint>

// Power-on as a BIOS leaves it: vector bases 08h and 70h, edge triggered, the COM IRQs masked.
void pic_reset();
// The level of an IRQ input (0 to 15). Only a rising edge requests an interrupt; a request
// withdrawn before it is acknowledged is lost, as with a real edge-triggered 8259.
void pic_set_irq(int irq, bool level);
// The CPU's INTA cycle: when an unmasked request outranks everything in service, moves it from
// IRR to ISR and gives its vector.
bool pic_acknowledge(uint8_t* vector);
// Ports 20h, 21h (master) and A0h, A1h (slave); chip 0 is the master, offset 0 or 1.
uint8_t pic_read(int chip, int offset);
void pic_write(int chip, int offset, uint8_t value);
