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
// A field of the drop file as it was read: its line number, its text and whether it was a number.
struct DropField {
  int lineNumber = 0;
  Text text;
  bool read = false;
};
// Whether the call is local by its port and speed: a port or speed that is not a number (said on
// stderr), port 0 or speed 0.
bool DropCallIsLocal(const DropField& port, int32_t portNumber, const DropField& speed,
                     int32_t bps);
// "COM2:", "COM2" or "2" (any case, blanks around) as the port number; false when it is none.
bool ParseComPort(std::string_view text, int32_t& port);
