// The host's drop file: who the caller is and how the caller is connected.
#pragma once

#include <cstdint>
#include <vector>

void FindDropFile();
// The call local or remote as the drop file says; a remote call's line is started afterwards
// (StartCallerLine).
void ReadDropFile();
// The twenty lines of the open drop file into the call's state.
void ReadDropLines();
[[noreturn]] void ReportMissingDropFile();
// The drop files read in preference to DOOR32.SYS, in the order they are looked for.
std::vector<const char*> DropFilesBeforeDoor32();
