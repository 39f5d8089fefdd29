// Dropping the line: DTR first, then the modem's escape and ATH.
#pragma once

#include <cstdint>
#include <string_view>

void HangUp();
// Sends one character at a time, 10 ms apart; does not look at isRemote.
void SendPaced(std::string_view text);
void SendPacedLine(std::string_view text);
// At least limit whole seconds since start (a clock reading), across midnight too.
bool TimeElapsed(int32_t start, int16_t limit);
// Busy-waits until the whole-second clock has moved by at least seconds.
void WaitSeconds(double seconds);
