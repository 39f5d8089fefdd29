// DORINFOx.DEF, the drop file of 13 lines, x the node's number (DORINFO1.DEF on one node).
#pragma once

#include <string_view>

// The node number a DORINFOx.DEF name gives: x from 1 to 9, else 0 (not known).
int DorinfoNode(std::string_view fileName);
// The lines of the open drop file into the call's state.
void ReadDorinfoLines();
