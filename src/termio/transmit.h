// The polled transmit path to the UART, with CTS flow control and its stall.
#pragma once

#include <cstdint>
#include <string_view>

// A text of up to 255 characters (the door sends one at a time), its characters as the bytes.
void SendRemote(std::string_view text);
void ComSend(const uint8_t* block, int16_t count);
void ComSendDirect(const uint8_t* block, int16_t count);
