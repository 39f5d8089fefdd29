// The run time's I/O result: set by a failed file operation, read and cleared by the program.
// While it is set, further file operations of the run time do nothing.
#pragma once

#include <string>

extern int dos_in_out_res;

// Returns the pending I/O result and clears it (the program's own test of an operation).
int dos_io_result();
// For an operation whose result the program does not test: a failure ends the program with
// the error number as its exit code, the exit chain still running. The result is cleared
// before the chain runs, so the exit procedures' own file operations still work.
void dos_io_check();
// After dos_io_check ended the program: what failed, as one line ("C:\HX\DORBUL1.CLR: access
// denied (DOS error 5)"); empty when the program ended otherwise.
const std::string& dos_io_halt_reason();
