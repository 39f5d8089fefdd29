// Terminals for the tests: a pseudo-terminal pair, and whether two sets of modes are the same.
#pragma once

#include <termios.h>

#include <string>

struct PtyPair {
  int master = -1;
  int slave = -1;
  std::string name;  // the slave's device path
};

// Opens a pair, both ends close-on-exec, with the size rows x cols when both are given; false
// when the system has none to give. The descriptors are the caller's to close.
bool OpenPtyPair(PtyPair& pty, int rows = 0, int cols = 0);
// Every flag, control character and speed alike.
bool SameModes(const termios& a, const termios& b);
