// A caller on a socket with a libvterm screen.
#include "caller.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

Caller::Caller(int fd) : fd_(fd) {
  vt_ = vterm_new(25, 80);
  vterm_set_utf8(vt_, 0);
  vterm_screen_reset(vterm_obtain_screen(vt_), 1);
}

Caller::~Caller() {
  vterm_free(vt_);
  if (fd_ >= 0) close(fd_);
}

bool Caller::Pump(int timeout_ms) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return true;
  char buf[4096];
  ssize_t n = read(fd_, buf, sizeof buf);
  if (n <= 0) return false;
  received_.append(buf, size_t(n));
  vterm_input_write(vt_, buf, size_t(n));
  if (received_.size() >= hang_up_after_) {
    HangUp();
    return false;
  }
  return true;
}

bool Caller::WaitFor(const std::string& text, int timeout_s) {
  time_t deadline = time(nullptr) + timeout_s;
  while (time(nullptr) < deadline) {
    if (Screen().find(text) != std::string::npos) return true;
    if (!Pump(100)) break;
  }
  return Screen().find(text) != std::string::npos;
}

bool Caller::WaitForNth(const std::string& text, int n, int timeout_s) {
  auto count = [&] {
    int c = 0;
    for (size_t p = received_.find(text); p != std::string::npos; p = received_.find(text, p + 1))
      ++c;
    return c;
  };
  time_t deadline = time(nullptr) + timeout_s;
  while (time(nullptr) < deadline && count() < n)
    if (!Pump(100)) break;
  return count() >= n;
}

bool Caller::WaitForHangUp(int timeout_s) {
  time_t deadline = time(nullptr) + timeout_s;
  while (time(nullptr) < deadline)
    if (!Pump(100)) return true;
  return false;
}

void Caller::Type(const std::string& bytes) {
  if (fd_ >= 0 && write(fd_, bytes.data(), bytes.size()) < 0) return;
}

void Caller::HangUp() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::string Caller::Screen() const {
  VTermScreen* screen = vterm_obtain_screen(vt_);
  std::string s;
  for (int row = 0; row < 25; ++row) {
    std::string line;
    for (int col = 0; col < 80; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
      uint32_t cp = cell.chars[0];
      line += cp > 0 && cp < 0x80 ? char(cp) : (cp == 0 ? ' ' : '?');
    }
    line.erase(line.find_last_not_of(' ') + 1);
    s += line + "\n";
  }
  return s;
}
