// The process: its parameters and its way out through the exit chain.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/pstring.h"

// The program's parameters, platform options already taken out.
void dos_set_params(const std::vector<std::string>& params);
int dos_param_count();
Text dos_param_str(int i);  // 1-based; out of range gives the empty text

// The exit chain. dos_exit_proc is the head: Halt takes it, clears it and calls it, again and
// again until it stays empty, so a procedure that saved the previous head and puts it back
// before returning has it run next (the last registered runs first).
using ExitProc = void (*)();
extern ExitProc dos_exit_proc;
extern int dos_exit_code;

// Platform steps that run after the program's chain (terminal restored, lines flushed), the
// last added first. They always run, on every exit path.
void dos_add_platform_exit_step(void (*step)());

// Sets dos_exit_code, runs the chain and the platform steps, then ends the process with
// dos_exit_code (a procedure of the chain may still change it, as the run time allowed). A Halt
// from inside a procedure or a step takes its own code and carries on with what remains of the
// chain and the steps; the interrupted procedure never resumes, and nothing runs twice.
[[noreturn]] void Halt(int code);
