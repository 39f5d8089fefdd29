// The wiring of COM1-COM4: a UART per wired port on the bus and the machine, its far side a line.
#include "platform/pc/com_ports.h"

#include "platform/line/line.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "platform/pc/pic.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/uart.h"

namespace {

struct ComPort {
  Uart* uart = nullptr;
  Line* line = nullptr;
  int irq = 0;
  bool irq_level = false;
};

std::array<ComPort, 4> g_com;

// Two UARTs may share an IRQ line; OUT2 lets only an enabled one drive it.
void com_irq(void* ctx, bool level) {
  ComPort* port = static_cast<ComPort*>(ctx);
  port->irq_level = level;
  bool any = false;
  for (const ComPort& p : g_com)
    if (p.uart && p.irq == port->irq && p.irq_level) any = true;
  pic_set_irq(port->irq, any);
}

// Bytes moving through the data register are progress, never a spin.
void note_progress(ComPort* p, uint64_t moves_before) {
  if (uart_data_moves(p->uart) != moves_before) machine_activity();
}

uint8_t com_read(void* ctx, uint16_t offset) {
  ComPort* p = static_cast<ComPort*>(ctx);
  uint64_t moves = uart_data_moves(p->uart);
  uint8_t v = uart_read(p->uart, uint8_t(offset), clock_mono_us());
  note_progress(p, moves);
  return v;
}

void com_write(void* ctx, uint16_t offset, uint8_t value) {
  ComPort* p = static_cast<ComPort*>(ctx);
  uint64_t moves = uart_data_moves(p->uart);
  uart_write(p->uart, uint8_t(offset), value, clock_mono_us());
  note_progress(p, moves);
}

void com_service(void* ctx, uint64_t now_us) {
  ComPort* p = static_cast<ComPort*>(ctx);
  line_service(p->line, now_us);
  if (uart_service(p->uart, now_us)) machine_activity();
  line_set_transmitting(p->line, uart_transmitting(p->uart));
}

uint64_t com_next_event(void* ctx, uint64_t now_us) {
  ComPort* p = static_cast<ComPort*>(ctx);
  return std::min(uart_next_event_us(p->uart), line_next_event_us(p->line, now_us));
}

int com_wait_fds(void* ctx, pollfd* fds, int max) {
  return line_wait_fds(static_cast<ComPort*>(ctx)->line, fds, max);
}

void com_fd_ready(void* ctx, int fd, short revents) {
  line_fd_ready(static_cast<ComPort*>(ctx)->line, fd, revents);
}

UartFarSide far_side(Line* line) {
  UartFarSide f;
  f.ctx = line;
  f.can_send = [](void* c) { return line_can_send(static_cast<Line*>(c)); };
  f.send = [](void* c, uint8_t b) { line_send(static_cast<Line*>(c), b); };
  f.receive = [](void* c, uint8_t* b) { return line_receive(static_cast<Line*>(c), b); };
  f.inputs = [](void* c) { return line_inputs(static_cast<Line*>(c)); };
  f.outputs = [](void* c, bool dtr, bool rts) {
    line_set_outputs(static_cast<Line*>(c), dtr, rts);
  };
  f.format = [](void* c, uint32_t bps, uint8_t lcr) {
    line_set_format(static_cast<Line*>(c), bps, lcr);
  };
  return f;
}

}  // namespace

void com_attach(UartVariant variant, const std::array<Line*, 4>& lines) {
  for (size_t i = 0; i < g_com.size(); ++i) {
    if (!lines[i]) continue;
    ComPort& p = g_com[i];
    p.line = lines[i];
    p.irq = kComWiring[i].irq;
    p.irq_level = false;
    UartConfig cfg;
    cfg.variant = variant;
    cfg.paced = line_paced(p.line);
    cfg.far = far_side(p.line);
    cfg.irq = com_irq;
    cfg.irq_ctx = &p;
    p.uart = uart_create(cfg, clock_mono_us());
    bus_map(kComWiring[i].base, 8, PortDevice{&p, com_read, com_write});
    MachineDevice d;
    d.ctx = &p;
    d.service = com_service;
    d.next_event_us = com_next_event;
    d.wait_fds = com_wait_fds;
    d.fd_ready = com_fd_ready;
    machine_add_device(d);
  }
}

void com_detach_all(uint64_t deadline_us) {
  for (ComPort& p : g_com)
    if (p.line) line_flush(p.line, deadline_us);
  for (ComPort& p : g_com) {
    if (!p.uart) continue;
    machine_remove_device(&p);
    if (p.irq_level) pic_set_irq(p.irq, false);
    uart_destroy(p.uart);
    line_close(p.line);
    p = ComPort{};
  }
}
