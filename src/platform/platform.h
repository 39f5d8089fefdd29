// Brings the platform up from the command line and environment before the program runs.
#pragma once

#include "platform/config/door_facts.h"

// Takes the platform options out of argv, refuses a wrong one (one line on stderr, exit 2),
// answers --help and --version, then sets up the DOS services, the PC with its lines and the
// console, and arranges that every exit restores the terminal and flushes the lines.
// door: what the door tells the platform of its files.
void platform_start(int argc, char** argv, const DoorFacts& door);
