// The serial port driver: a UART at a PC COM port, driven register by register, with an
// interrupt handler that fills a receive ring under RTS flow control.
#pragma once

#include <cstdint>

#include "call/serial_line.h"
#include "platform/pc/uart_regs.h"

extern const uint16_t DivisorTable[10];

// State and tables.
void ComResetState();
void ComInitTables();
void ComInitState();
void ComSetDtr(bool raise);
void ComPulseDtr();
void ComEnableRts();

// Type detection.
void ComDetectUart();
void ComDisableFifo();

// Interrupt service and rings.
void ComIsr();
bool ComCharReady();
uint8_t ComReadChar();
// The next received byte, 0 when the ring is empty.
uint8_t ReadRemoteChar();
void ComPurgeInput();
void ComPurgeOutput();
bool ComWaitCts(int16_t polls);

// Opening and closing.
void ComSetSpeed(uint16_t bps);
void ComReopen();
void ComOpen(uint8_t port, uint8_t speedCode, char parity, bool eightDataBits, bool twoStopBits);
void ComClose(bool restore);
void ComShutdown(bool restore);

// The door's start-up of the caller's port.
void SerialStartup();
// For the first use of the port, programmed on a wired line: with no screen drawn, the UART line
// SerialStartup shows next goes to stderr as well.
void ReportUartLine();
// A remote call's line once the drop file is read: the port, named by the drop file, started.
void StartCallerLine();
