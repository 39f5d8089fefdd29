// The one path by which dialogue text reaches the caller and the local screen.
#pragma once

#include <string_view>

// While set, WriteOut writes nothing. Set by an abort key; cleared when the program next waits
// for the caller (FlushInput) and just before a prompt is written (EndOutputAbort), so an
// abort cuts short what is being shown, never the call or the prompt that follows.
extern bool outputAborted;

// A prompt is about to be written: output is no longer aborted.
void EndOutputAbort();

void WriteOut(std::string_view text);
void WriteOutLine(std::string_view text);
void NewLine();
void CheckAbort();
