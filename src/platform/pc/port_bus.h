// The I/O port bus: devices mapped by address range; an unmapped address floats.
#pragma once

#include <cstdint>

struct PortDevice {
  void* ctx = nullptr;
  uint8_t (*read)(void* ctx, uint16_t offset) = nullptr;
  void (*write)(void* ctx, uint16_t offset, uint8_t value) = nullptr;
};

// Maps size addresses from base; a later mapping replaces an earlier one where they overlap.
void bus_map(uint16_t base, uint16_t size, const PortDevice& device);
void bus_unmap_all();
// An unmapped address reads FFh and ignores writes.
uint8_t bus_read(uint16_t port);
void bus_write(uint16_t port, uint8_t value);
