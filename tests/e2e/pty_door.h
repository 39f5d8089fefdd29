// The real door with a pseudo-terminal as its controlling terminal: the sysop's screen is
// rendered by libvterm from what the door draws, and keys are typed into the terminal.
#pragma once

#include <termios.h>

#include <string>
#include <vector>

struct VTerm;

class PtyDoor {
 public:
  // pass_fd, when given, becomes the door's descriptor 3, stdio_fd its descriptors 0 and 1 (the
  // terminal stays its controlling terminal); both are closed here. binary, when given, runs
  // instead of the door (the viewer); the terminal is rows x cols. terminal_as_stdio makes
  // the terminal the door's stdout and stderr as well (else /dev/null), as in a shell.
  PtyDoor(const std::string& node_dir, const std::vector<std::string>& args,
          const std::vector<std::string>& env = {}, int pass_fd = -1, int stdio_fd = -1,
          const std::string& binary = "", int rows = 25, int cols = 80,
          bool terminal_as_stdio = false);
  ~PtyDoor();
  PtyDoor(const PtyDoor&) = delete;
  PtyDoor& operator=(const PtyDoor&) = delete;

  // Reads what the door drew until the screen shows text or the time is up.
  bool WaitFor(const std::string& text, int timeout_s = 30);
  void Type(const std::string& bytes);
  // Waits for the exit; -1 when it did not exit in time (it is then killed).
  int Wait(int timeout_s = 60) { return WaitForExit(timeout_s, true); }
  // The same, reading nothing from the terminal meanwhile (a sysop's session that stalled).
  int WaitWithoutReading(int timeout_s = 60) { return WaitForExit(timeout_s, false); }
  std::string Screen() const;  // the first 25 rows, trailing blanks removed
  // The terminal changes its size (the program gets SIGWINCH).
  void Resize(int rows, int cols);
  std::string Row(int row) const;  // 1-based
  int pid() const { return pid_; }
  // Terminal modes when the door started, and now.
  termios ModesBefore() const { return before_; }
  termios ModesNow() const;
  int FlagsNow() const;  // the terminal's file status flags, shared with the door's stdin

 private:
  void Pump(int timeout_ms);
  int WaitForExit(int timeout_s, bool reading);

  int master_ = -1;
  int slave_ = -1;
  int pid_ = -1;
  int exit_code_ = -2;
  int rows_ = 25, cols_ = 80;
  VTerm* vt_ = nullptr;
  termios before_{};
};
