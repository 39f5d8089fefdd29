// The sysop's log: whole lines appended to files shared by many nodes, or sent to syslog.
#pragma once

#include <string>
#include <vector>

// Writes line to every destination ("syslog", or a file path). A file gets the line and a line
// end in one write(2) to a descriptor opened O_APPEND, so lines of several nodes sharing the
// file never mix. A destination that cannot take the line is said on stderr, once per process,
// and the others are still written.
void host_log_write(const std::vector<std::string>& destinations, const std::string& line);
// The program's current directory (the node), for the log line.
std::string host_log_node_directory();
