// A caller on a socket with a libvterm screen.
#include "caller.h"

#include <libtelnet.h>
#include <poll.h>
#include <unistd.h>
#include <vterm.h>

namespace {

// What a telnet client agrees to: the door echoes, neither side sends go-ahead, binary both ways.
const telnet_telopt_t kClientOptions[] = {{TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
                                          {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                          {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
                                          {-1, 0, 0}};

}  // namespace

Caller::Caller(int fd, bool telnet) : fd_(fd) {
  vt_ = vterm_new(25, 80);
  vterm_set_utf8(vt_, 0);
  vterm_screen_reset(vterm_obtain_screen(vt_), 1);
  if (telnet) telnet_ = telnet_init(kClientOptions, TelnetEvent, 0, this);
}

void Caller::TelnetEvent(telnet_t*, telnet_event_t* event, void* self) {
  Caller* caller = static_cast<Caller*>(self);
  if (event->type == TELNET_EV_DATA) caller->Data(event->data.buffer, event->data.size);
  if (event->type == TELNET_EV_SEND) caller->Send(event->data.buffer, event->data.size);
}

void Caller::Data(const char* bytes, size_t n) {
  received_.append(bytes, n);
  vterm_input_write(vt_, bytes, n);
}

void Caller::Send(const char* bytes, size_t n) {
  if (fd_ >= 0 && write(fd_, bytes, n) < 0) return;
}

Caller::~Caller() {
  if (telnet_) telnet_free(telnet_);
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
  raw_.append(buf, size_t(n));
  if (telnet_)
    telnet_recv(telnet_, buf, size_t(n));
  else
    Data(buf, size_t(n));
  if (raw_.size() >= hang_up_after_) {
    HangUp();
    return false;
  }
  return true;
}

bool Caller::WaitFor(const std::string& text, int timeout_s) {
  return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, timeout_s);
}

bool Caller::WaitForNth(const std::string& text, int n, int timeout_s) {
  auto count = [&] {
    int c = 0;
    for (size_t p = received_.find(text); p != std::string::npos; p = received_.find(text, p + 1))
      ++c;
    return c;
  };
  return WaitUntil([&] { return count() >= n; }, timeout_s);
}

bool Caller::WaitForHangUp(int timeout_s) {
  return ::WaitUntil([&] { return !Pump(100); }, std::chrono::seconds(timeout_s));
}

void Caller::Type(const std::string& bytes) {
  if (telnet_)
    telnet_send(telnet_, bytes.data(), bytes.size());
  else
    Send(bytes.data(), bytes.size());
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
