// Connecting to a view socket and reading its first frames.
#include "view_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/unicode/cp437.h"

namespace {

int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int view_connect(const std::string& path, std::string& error) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    error = "the path is too long for a socket";
    return -1;
  }
  std::memcpy(addr.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int err = errno;
    close(fd);
    error = err == ECONNREFUSED ? "no node answers there (left by a node that ended?)"
                                : std::strerror(err);
    return -1;
  }
  return fd;
}

bool view_read_frame(int fd, ViewFrameReader& reader, ViewFrame& frame, int timeout_ms,
                     std::string& error) {
  int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    ViewRead r = view_frame_next(reader, frame, error);
    if (r == ViewRead::Frame) return true;
    if (r == ViewRead::Bad) return false;
    int left = int(deadline - now_ms());
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) {
      error = "the node sent no screen in time";
      return false;
    }
    char buf[8192];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A node turns away a viewer of another user by closing at once.
      error = n == 0 ? "the node closed the view" : std::strerror(errno);
      return false;
    }
    view_frame_feed(reader, std::string_view(buf, size_t(n)));
  }
}

std::string view_frame_row(const ViewFrame& frame, int row) {
  std::string line;
  for (const ScreenCell& cell : frame.cells[row - 1]) append_utf8(line, cp437_to_unicode(cell.ch));
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}
