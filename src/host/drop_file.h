// The host's drop file: who the caller is and how the caller is connected.
#pragma once

#include <cstdint>

void FindDropFile();
void ReadDropFile();
[[noreturn]] void ReportMissingDropFile();
uint16_t ChoosePortSpeed();
