// Text and number conversions of the readers of the command line and the host's files.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/pstring.h"

// Blanks (character 32 only) removed from both ends.
Text TrimBlanks(std::string_view text);
// A signed 32-bit decimal or $hexadecimal number after optional blanks and sign. errorPos is
// 0 on success, else the 1-based position of the offending character (the value is then 0).
int32_t ParseNumber(std::string_view text, int& errorPos);
// ParseNumber with any error read as 0.
int32_t NumberOrZero(std::string_view text);
// A value beyond a field's range becomes the nearest end of it, rather than its low bits.
int16_t ClampToInt16(int32_t value);
uint8_t ClampToUint8(int32_t value);
