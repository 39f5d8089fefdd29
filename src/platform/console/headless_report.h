// What an undrawn console tells the sysop on stderr: the message the program showed before it
// ended with a nonzero code, and lines the platform asks to be passed on as they complete.
#pragma once

#include <cstdint>
#include <string>

// With no screen drawn, the text shown since the program last waited for a key is kept; when the
// program ends with a nonzero code it goes to stderr as one line ("hxquorvx: ..."), CP437 as
// UTF-8; when the platform gives a reason of its own (a failed file operation), that reason is
// said instead. Both do nothing on a drawn console.
void console_report_exit(int exit_code, const std::string& reason = {});
// The next line the program completes on the screen goes to stderr as well, as it completes.
void console_report_next_line();

// The console's own side.

// On for a console that is not drawn; off (and emptied) otherwise.
void report_enable(bool on);
// The screen writers' side: a glyph shown in the dialogue (CP437) and the end of its line.
void report_glyph(uint8_t ch);
void report_line_end();
// The program looked at the keyboard. Two looks with nothing shown between them are a wait:
// what came before was dialogue the sysop does not need, and is forgotten.
void report_key_test();
