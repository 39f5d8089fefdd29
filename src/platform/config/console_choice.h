// Which console a call gets when a COM port's line is stdio on the terminal the program runs in.
#pragma once

#include <string>
#include <vector>

#include "platform/config/config.h"

struct ConsoleChoice {
  ConsoleMode mode = ConsoleMode::Auto;
  // The COM port (1-4) whose line is stdio on this terminal and keeps it (the console stays
  // headless), or 0.
  int line_has_terminal = 0;
  // The COM port (1-4) left without a line because a local call's console has the terminal,
  // or 0.
  int console_has_terminal = 0;
};

// Whether the program's parameters ask for a local call: one of them holds "/L" or "LOCAL" in
// any case (every parameter is examined for every switch).
bool config_local_switch(const std::vector<std::string>& params);

// With console auto and a COM port on stdio that is a terminal (stdio_is_terminal): a local call
// asked for on the command line draws the console there and the port is left without a line;
// any other call leaves the terminal to the line and the console headless. Anything else keeps
// cfg.console. Changes cfg.com for the port it takes the line from.
ConsoleChoice config_choose_console(PlatformConfig& cfg, const std::vector<std::string>& params,
                                    bool stdio_is_terminal);
