// The host's drop file: who the caller is and how the caller is connected.
#pragma once

#include <cstdint>

void FindDropFile();
void ReadDropFile();
// The twenty lines of the open drop file into the call's state.
void ReadDropLines();
[[noreturn]] void ReportMissingDropFile();
uint16_t ChoosePortSpeed();
