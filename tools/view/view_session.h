// Watching one node: its screen drawn on this terminal by the door's renderer, the sysop's
// keys sent to it as the local keyboard gives them.
#pragma once

#include <string>

// Ctrl-] leaves the node, as telnet's escape does; the door itself never asks for it.
constexpr char kDetachKey = 0x1D;

// Attaches to the node at path until the sysop detaches or the node closes the view. Returns
// the exit code: 0 after either, 1 on an error (said in one line on stderr).
int run_view_session(const std::string& path);
