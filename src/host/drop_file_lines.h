// Reading the open drop file line by line, shared by the readers of every format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/pstring.h"

// The next line of the drop file, up to 255 characters; a line past the end reads as empty.
Text ReadDropLine();
// The next line as a number (blanks trimmed): false, with value 0, when it is not one.
bool ReadDropNumber(int32_t& value, Text& line);
// A file's text as a stderr line may show it: quoted, at most 40 characters, and anything
// but printable ASCII as '?'.
std::string Shown(std::string_view text);
// Says on stderr that the drop file made the call local, and why.
void SayDropFileLocal(int lineNumber, std::string_view line, std::string_view isNot);
// "COM2:", "COM2" or "2" (any case, blanks around) as the port number; false when it is none.
bool ParseComPort(std::string_view text, int32_t& port);
