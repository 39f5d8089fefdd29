// One line of the program's own on stderr, for the sysop or the host.
#pragma once

#include <string>

// Writes "hxquorvx: TEXT" and a line end at once. On a terminal in raw mode (a caller on stdio
// that is a terminal) the line ends in CR LF, so what is drawn next starts in the first column.
void stderr_line(const std::string& text);
