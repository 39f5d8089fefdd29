// The polled transmit path to the UART, with CTS flow control and its stall.
#pragma once

#include <cstdint>
#include <string_view>

void SendRemote(std::string_view text);
void ComSend(const uint8_t* block, int16_t count);
void ComSendDirect(const uint8_t* block, int16_t count);
