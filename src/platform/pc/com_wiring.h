// The PC's COM ports 1 to 4: the base address and IRQ line of each one's UART.
#pragma once

#include <array>
#include <cstdint>

struct ComWiring {
  uint16_t base;
  int irq;
};
constexpr std::array<ComWiring, 4> kComWiring = {{{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}}};
