// What an undrawn console tells the sysop on stderr: the message the program showed before it
// ended with a nonzero code, and lines the platform asks to be passed on as they complete.
#pragma once

#include <cstdint>

// On for a console that is not drawn; off (and emptied) otherwise.
void report_enable(bool on);
// The screen writers' side: a glyph shown in the dialogue (CP437) and the end of its line.
void report_glyph(uint8_t ch);
void report_line_end();
// The program looked at the keyboard. Two looks with nothing shown between them are a wait:
// what came before was dialogue the sysop does not need, and is forgotten.
void report_key_test();
