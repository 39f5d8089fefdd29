// Keys from the local keyboard and the caller's line, and the sysop keys.
#pragma once

#include <cstdint>
#include <string_view>

// Takes a waiting key (local first), 0 when none; also stored in lastKey.
uint8_t PollKey();
// Takes one waiting key, acting on Shift+F1 (back to the BBS, exit 1) and Shift+F9 (hang up).
uint8_t GetKey();
// Discards all waiting input, local and received, and ends an output abort.
void FlushInput();

// How the sysop's keys speak to the caller before the call ends: one line of dialogue at a time
// (the output writer's WriteOutLine, set at start-up; the output writer itself takes keys, so it
// is handed in). Unset, they end the call without a word.
void SetSysopLineWriter(void (*writeLine)(std::string_view line));
