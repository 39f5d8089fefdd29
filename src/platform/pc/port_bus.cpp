// The port bus: a table from each of the 65536 addresses to the device that decodes it.
#include "platform/pc/port_bus.h"

#include <vector>

namespace {

struct Mapping {
  PortDevice device;
  uint16_t base;
};

std::vector<Mapping> g_maps;   // index + 1 is what g_decode holds
uint8_t g_decode[65536] = {};  // 0: nothing there

}  // namespace

void bus_map(uint16_t base, uint16_t size, const PortDevice& device) {
  if (g_maps.size() >= 255) return;
  g_maps.push_back(Mapping{device, base});
  for (uint32_t a = base; a < uint32_t(base) + size && a < 65536; ++a)
    g_decode[a] = uint8_t(g_maps.size());
}

void bus_unmap_all() {
  for (uint8_t& d : g_decode) d = 0;
  g_maps.clear();
}

uint8_t bus_read(uint16_t port) {
  uint8_t i = g_decode[port];
  if (!i) return 0xFF;
  const Mapping& m = g_maps[i - 1];
  return m.device.read ? m.device.read(m.device.ctx, uint16_t(port - m.base)) : 0xFF;
}

void bus_write(uint16_t port, uint8_t value) {
  uint8_t i = g_decode[port];
  if (!i) return;
  const Mapping& m = g_maps[i - 1];
  if (m.device.write) m.device.write(m.device.ctx, uint16_t(port - m.base), value);
}
