// --comN=door32: the line a host hands over by DOOR32.SYS, read from the node directory.
#pragma once

#include <string>

#include "platform/config/config.h"
#include "platform/config/door_facts.h"

// Makes every door32 line of cfg what the DOOR32.SYS in node_dir (any case) names: comm type 0
// (local) no line; any other type the descriptor on line 2 as fd:N, with telnet for type 2 and
// the options given. Without the file, or when one of the board's own drop files is there
// (door's files_before_door32, which it reads instead), the line stays unwired and note says so.
// Returns false with one line in error when line 2 names no open descriptor. A descriptor that is
// open but no connection (a regular file, /dev/null) is still wired, and note says what it is.
bool door32_resolve_lines(PlatformConfig& cfg, const DoorFacts& door, const std::string& node_dir,
                          std::string& error, std::string& note);
