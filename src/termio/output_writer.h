// The one path by which dialogue text reaches the caller and the local screen.
#pragma once

#include <string_view>

// While set, WriteOut writes nothing. Set by an abort key; cleared when the program next waits
// for the caller (FlushInput), so an abort cuts short what is being shown, not the call.
extern bool outputAborted;

void WriteOut(std::string_view text);
void WriteOutLine(std::string_view text);
void NewLine();
void CheckAbort();
