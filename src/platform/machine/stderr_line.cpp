// One line of the program's own on stderr.
#include "platform/machine/stderr_line.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

void stderr_line(const std::string& text) {
  termios modes{};
  // The terminal adds the CR itself only when OPOST and ONLCR are both set; a pipe, file or failed
  // query gets plain LF.
  bool raw = isatty(STDERR_FILENO) && tcgetattr(STDERR_FILENO, &modes) == 0 &&
             !((modes.c_oflag & OPOST) && (modes.c_oflag & ONLCR));
  std::fprintf(stderr, "hxquorvx: %s%s", text.c_str(), raw ? "\r\n" : "\n");
  std::fflush(stderr);
}
