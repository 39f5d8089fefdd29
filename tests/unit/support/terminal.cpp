// Terminals for the tests: a pseudo-terminal pair, and whether two sets of modes are the same.
#include "terminal.h"

#include <fcntl.h>
#include <pty.h>

#include <cstring>

bool OpenPtyPair(PtyPair& pty, int rows, int cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  char name[128] = "";
  if (openpty(&pty.master, &pty.slave, name, nullptr, rows > 0 && cols > 0 ? &size : nullptr) != 0)
    return false;
  pty.name = name;
  fcntl(pty.master, F_SETFD, FD_CLOEXEC);
  fcntl(pty.slave, F_SETFD, FD_CLOEXEC);
  return true;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}
