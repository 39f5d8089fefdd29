// The 8250-family UART core: eight registers by offset, FIFOs, line timing and the interrupt
// output. It knows neither port addresses nor transports: the wiring gives it a far side.
#pragma once

#include <cstdint>

#include "platform/config/config.h"

// What the serial pins are wired to. Modem inputs come as MSR bits 7-4 (DCD, RI, DSR, CTS).
struct UartFarSide {
  void* ctx = nullptr;
  bool (*can_send)(void* ctx) = nullptr;                // room for one more character now
  void (*send)(void* ctx, uint8_t byte) = nullptr;      // a character has left the transmitter
  bool (*receive)(void* ctx, uint8_t* byte) = nullptr;  // the next arriving character, if any
  bool (*has_input)(void* ctx) = nullptr;  // whether receive would give one; null: ask it
  uint8_t (*inputs)(void* ctx) = nullptr;
  void (*outputs)(void* ctx, bool dtr, bool rts) = nullptr;        // called on every change
  void (*format)(void* ctx, uint32_t bps, uint8_t lcr) = nullptr;  // called on every change
};

// The registers as the UART is found when the program starts. The default is the power-on state
// with the 9600 bps divisor a BIOS leaves behind.
struct UartStart {
  uint8_t mcr = 0;
  uint8_t lcr = 0;
  uint16_t divisor = 12;
};

struct UartConfig {
  UartVariant variant = UartVariant::U16550A;
  UartStart start;
  // Paced: characters take their time on the wire. Unpaced: the transmitter is always ready
  // and the receiver takes a character whenever it has room.
  bool paced = true;
  UartFarSide far;
  // The interrupt output as the board sees it (gated by OUT2, low in loop-back), on every change.
  void (*irq)(void* ctx, bool level) = nullptr;
  void* irq_ctx = nullptr;
};

struct Uart;

Uart* uart_create(const UartConfig& cfg, uint64_t now_us);
void uart_destroy(Uart* uart);

uint8_t uart_read(Uart* uart, uint8_t offset, uint64_t now_us);
void uart_write(Uart* uart, uint8_t offset, uint8_t value, uint64_t now_us);
// Runs the shift registers, the time-out and the modem inputs up to now. True when anything the
// program can read has changed (a register's bits, what the receiver holds).
bool uart_service(Uart* uart, uint64_t now_us);
// The next moment the UART changes on its own, or kNever.
uint64_t uart_next_event_us(const Uart* uart);
// A character is in the shift register (paced): the transmitter is still sending.
bool uart_transmitting(const Uart* uart);
// Counts THR writes and RBR reads that took a byte.
uint64_t uart_data_moves(const Uart* uart);
// Something is still to go out: a character in the shift register, the holding register or the
// transmit FIFO.
bool uart_tx_busy(const Uart* uart);
// When what the transmitter holds now will have left, if nothing more is written (paced); now
// when it holds nothing.
uint64_t uart_tx_empty_at_us(const Uart* uart, uint64_t now_us);
// Unpaced: when the receiver next takes what the far side has, or kNever (paced: arrivals are
// events of their own).
uint64_t uart_next_take_us(const Uart* uart);
// A character is arriving or waits in the receiver for the program (paced).
bool uart_receiving(const Uart* uart);
