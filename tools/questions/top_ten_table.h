// hxqtool table: the top-ten table of a bulletin path, shown, or emptied under the nodes' lock.
#pragma once

#include <string>

// The plain bulletin (BASE.BBS, or a node's HXQUORVX.TOP when named with its extension), its
// colour copy (BASE.CLR) and the lock file (BASE.LCK), from what the sysop typed.
struct TableFiles {
  std::string plain, colour, lock;
  std::string error;  // not empty: the name cannot be used
};
TableFiles table_files(const std::string& name);

// Prints the ten entries. Exit code: 0, or 1 when the table cannot be read.
int table_show(const TableFiles& files);
// Takes the lock the nodes take for an entry (waiting up to wait_s seconds for a node that holds
// it), writes both bulletins with ten empty entries the way a node writes them, whole, and says
// what it wrote. Exit code: 0, or 1.
int table_reset(const TableFiles& files, int wait_s);
