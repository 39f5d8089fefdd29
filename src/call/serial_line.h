// The state of the caller's serial line: the driver's settings, the open port and its receive
// ring.
#pragma once

#include <cstdint>

#include "platform/pc/pc.h"

constexpr uint16_t RingMask = 4095;
constexpr int16_t RtsOffLevel = 3995;
constexpr int16_t RtsOnLevel = 3595;

struct SerialPort {
  // Settings.
  uint8_t configuredPort;
  int32_t speed;
  char parity;
  int16_t dataBits;
  int16_t stopBits;
  bool flowControl;
  bool rtsRaised;

  // Port tables, indexed by port number 1 to 8 (slot 0 unused).
  uint16_t baseTable[9];
  uint8_t irqTable[9];
  uint16_t vectorTable[9];

  // The open port.
  uint8_t portNumber;
  uint16_t baseAddress;
  uint16_t irq;
  uint16_t ierPort, dataPort, lsrPort, dllPort, dlmPort, mcrPort, lcrPort, msrPort, iirPort;
  bool installed;
  InterruptHandler oldVector;

  // State found at the first open.
  bool registersSaved;
  uint8_t savedMcr, savedIer, savedLcr, savedDlm, savedDll;
  uint8_t savedPicBit;

  // Other ports on the same IRQ line.
  uint8_t sharedMcr[9];
  bool sharedMcrSaved[9];

  // UART type.
  bool is8250, is16450, hasFifo;

  // Receive ring.
  uint8_t rxRing[4096];
  volatile uint16_t rxHead;
  volatile uint16_t rxTail;
  volatile int16_t rxCount;
};

extern SerialPort serialPort;
