// UART register offsets and bits in the 8250/16550 datasheets' terms, for the model, the serial
// driver and their tests.
#pragma once

#include <cstdint>

// Offsets from the base address. DLL and DLM take offsets 0 and 1 while LCR's DLAB is set.
constexpr uint8_t kUartRbr = 0;  // read
constexpr uint8_t kUartThr = 0;  // write
constexpr uint8_t kUartDll = 0;
constexpr uint8_t kUartIer = 1;
constexpr uint8_t kUartDlm = 1;
constexpr uint8_t kUartIir = 2;  // read
constexpr uint8_t kUartFcr = 2;  // write
constexpr uint8_t kUartLcr = 3;
constexpr uint8_t kUartMcr = 4;
constexpr uint8_t kUartLsr = 5;
constexpr uint8_t kUartMsr = 6;
constexpr uint8_t kUartScr = 7;

constexpr uint8_t kIerRxData = 0x01;
constexpr uint8_t kIerThrEmpty = 0x02;
constexpr uint8_t kIerLineStatus = 0x04;
constexpr uint8_t kIerModemStatus = 0x08;

constexpr uint8_t kIirNoInterrupt = 0x01;
constexpr uint8_t kIirModemStatus = 0x00;
constexpr uint8_t kIirThrEmpty = 0x02;
constexpr uint8_t kIirRxData = 0x04;
constexpr uint8_t kIirLineStatus = 0x06;
constexpr uint8_t kIirTimeout = 0x0C;
constexpr uint8_t kIirIdMask = 0x0F;
constexpr uint8_t kIirSourceMask = 0x06;  // the 8250's two source bits; a time-out reads as data
constexpr uint8_t kIirFifo16550 = 0x80;   // bits 7-6 = 10b
constexpr uint8_t kIirFifo16550A = 0xC0;  // bits 7-6 = 11b

constexpr uint8_t kFcrEnable = 0x01;
constexpr uint8_t kFcrClearRx = 0x02;
constexpr uint8_t kFcrClearTx = 0x04;
constexpr uint8_t kFcrTrigger1 = 0x00;
constexpr uint8_t kFcrTrigger4 = 0x40;
constexpr uint8_t kFcrTrigger8 = 0x80;
constexpr uint8_t kFcrTrigger14 = 0xC0;

constexpr uint8_t kLcrWordLengthMask = 0x03;  // 00b five bits .. 11b eight bits
constexpr uint8_t kLcrSevenBits = 0x02;
constexpr uint8_t kLcrEightBits = 0x03;
constexpr uint8_t kLcrTwoStopBits = 0x04;
constexpr uint8_t kLcrParityEnable = 0x08;
constexpr uint8_t kLcrEvenParity = 0x10;
constexpr uint8_t kLcrStickParity = 0x20;
constexpr uint8_t kLcrBreak = 0x40;
constexpr uint8_t kLcrDlab = 0x80;
// The parity field's four settings (bits 5-3).
constexpr uint8_t kLcrParityOdd = kLcrParityEnable;
constexpr uint8_t kLcrParityEven = kLcrParityEnable | kLcrEvenParity;
constexpr uint8_t kLcrParityMark = kLcrParityEnable | kLcrStickParity;
constexpr uint8_t kLcrParitySpace = kLcrParityEnable | kLcrEvenParity | kLcrStickParity;

constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kMcrOut1 = 0x04;
constexpr uint8_t kMcrOut2 = 0x08;
constexpr uint8_t kMcrLoop = 0x10;

constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrOverrun = 0x02;
constexpr uint8_t kLsrParityError = 0x04;
constexpr uint8_t kLsrFramingError = 0x08;
constexpr uint8_t kLsrBreak = 0x10;
constexpr uint8_t kLsrThrEmpty = 0x20;
constexpr uint8_t kLsrTxEmpty = 0x40;
constexpr uint8_t kLsrFifoError = 0x80;

constexpr uint8_t kMsrDeltaCts = 0x01;
constexpr uint8_t kMsrDeltaDsr = 0x02;
constexpr uint8_t kMsrTrailingRi = 0x04;
constexpr uint8_t kMsrDeltaDcd = 0x08;
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDsr = 0x20;
constexpr uint8_t kMsrRi = 0x40;
constexpr uint8_t kMsrDcd = 0x80;

// The baud generator's input: 1.8432 MHz divided by 16.
constexpr uint32_t kUartClockBps = 115200;
