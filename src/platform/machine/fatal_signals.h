// What must be put back even when a signal the program cannot survive ends the process: the
// terminal modes and file status flags of descriptors shared with the host or the sysop.
#pragma once

#include <termios.h>

// Records fd's modes (when modes is given) and flags (when flags >= 0) to restore; a second
// call for the same fd adds to what is kept for it. At most 8 descriptors are guarded.
void fatal_signals_guard(int fd, const termios* modes, int flags);
void fatal_signals_unguard(int fd);
// A host file to remove should such a signal strike (a scratch file the program is writing);
// null for none. The text must stay where it is until replaced.
void fatal_signals_remove_file(const char* host_path);
// Catches every signal whose default would end the process, other than those the machine ends
// the call on. The handler restores what is guarded, then lets the signal take its course.
void fatal_signals_install();
