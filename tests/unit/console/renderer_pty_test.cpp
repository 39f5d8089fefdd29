// The renderer on a real pseudo-terminal: what the terminal shows (through libvterm), keys
// typed on it, and its modes put back exactly.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console_fixture.h"

namespace {

constexpr char kKeys[] = "\x1b[1;2P\x1b[20;2~q";
const std::string kWantCodes("\0\x54\0\x5cq", 5);  // Shift+F1, Shift+F9, q

// The sysop's side: the console on the pty as its controlling terminal. Reports the key codes
// it read on `report`; the exit status says how far it got.
int run_console_on(const char* pty_name, int report) {
  machine_reset();
  clock_use_real();
  setsid();
  int fd = open(pty_name, O_RDWR);
  if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) return 10;
  setenv("TERM", "xterm-256color", 1);
  unsetenv("LINES");
  unsetenv("COLUMNS");
  std::string error;
  if (!console_start(ConsoleMode::Tty, "", error)) return 11;
  crt_set_text_attr(0x1E);
  crt_write("\xC9\xCD\xBB");
  crt_goto_xy(1, 3);
  crt_set_text_attr(0x9C);
  crt_write("Ready");
  std::string keys;
  for (int i = 0; i < 2000 && keys.size() < kWantCodes.size(); ++i) {
    while (crt_key_pressed()) keys += char(crt_read_key());
    crt_delay(5);
  }
  if (write(report, keys.data(), keys.size()) < 0) return 12;
  console_stop();
  return 0;
}

struct Terminal {
  VTerm* vt = vterm_new(25, 80);
  VTermScreen* screen = nullptr;
  Terminal() {
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
  }
  ~Terminal() { vterm_free(vt); }
  VTermScreenCell cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &c);
    return c;
  }
  std::string text(int row, int col, int n) const {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(cell(row, col + i).chars[0]);
    return s;
  }
};

// Feeds what the pty has into the terminal, waiting up to wait_ms for it.
void pump(int master, Terminal& term, int wait_ms) {
  pollfd p{master, POLLIN, 0};
  if (poll(&p, 1, wait_ms) <= 0) return;
  char buf[4096];
  ssize_t n = read(master, buf, sizeof buf);
  if (n > 0) vterm_input_write(term.vt, buf, size_t(n));
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

uint8_t indexed(const VTermColor& c) {
  return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : 255;
}

TEST(RendererPty, DrawsReadsKeysAndRestoresTheTerminal) {
  int master = -1, slave = -1;
  char name[128];
  winsize size{25, 80, 0, 0};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, &size), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);

  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    close(report[0]);
    _exit(run_console_on(name, report[1]));
  }
  close(report[1]);

  Terminal term;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (term.text(3, 1, 5) != "Ready" && std::chrono::steady_clock::now() < deadline)
    pump(master, term, 50);
  ASSERT_EQ(term.text(3, 1, 5), "Ready");

  VTermScreenCell corner = term.cell(1, 1);
  EXPECT_EQ(corner.chars[0], 0x2554u);  // CP437 201
  EXPECT_EQ(term.cell(1, 2).chars[0], 0x2550u);
  EXPECT_EQ(term.cell(1, 3).chars[0], 0x2557u);
  EXPECT_EQ(indexed(corner.fg), 11);  // yellow: curses yellow, bright
  EXPECT_EQ(indexed(corner.bg), 4);   // blue: curses blue
  VTermScreenCell ready = term.cell(3, 1);
  EXPECT_EQ(ready.attrs.blink, 1u);
  EXPECT_EQ(indexed(ready.fg), 9);  // light red
  int row = 0, col = 0;
  VTermPos cursor;
  vterm_state_get_cursorpos(vterm_obtain_state(term.vt), &cursor);
  row = cursor.row + 1;
  col = cursor.col + 1;
  EXPECT_EQ(row, 3);
  EXPECT_EQ(col, 6);

  ASSERT_EQ(write(master, kKeys, sizeof kKeys - 1), ssize_t(sizeof kKeys - 1));
  std::string codes;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pump(master, term, 20);
    char buf[16];
    pollfd p{report[0], POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
      ssize_t n = read(report[0], buf, sizeof buf);
      if (n > 0) codes.append(buf, size_t(n));
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
  }
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(codes, kWantCodes);

  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_TRUE(same_modes(before, after));
  close(report[0]);
  close(slave);
  close(master);
}

}  // namespace
