// Socket pairs and loopback connections for the callers of the end-to-end tests.
#include "socket_pair.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  return a;
}

sockaddr* Raw(sockaddr_in& a) {
  return reinterpret_cast<sockaddr*>(&a);
}

}  // namespace

bool OpenSocketPair(int fds[2]) {
  return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0;
}

bool ConnectLoopback(int& caller_fd, int& host_fd) {
  int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  bool ok = bind(lfd, Raw(a), sizeof a) == 0 && listen(lfd, 1) == 0 &&
            getsockname(lfd, Raw(a), &len) == 0;
  caller_fd = ok ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  ok = ok && connect(caller_fd, Raw(a), sizeof a) == 0;
  host_fd = ok ? accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  close(lfd);
  return ok && host_fd >= 0;
}

int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  bind(fd, Raw(a), sizeof a);
  getsockname(fd, Raw(a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

int DialLoopback(int port) {
  sockaddr_in a = Loopback(port);
  for (int tries = 0; tries < 500; ++tries) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, Raw(a), sizeof a) == 0) return fd;
    close(fd);
    timespec pause{0, 20000000};
    nanosleep(&pause, nullptr);
  }
  return -1;
}
