// A door that listens, out of descriptors when its caller comes: it says so once, waits without
// spinning, and takes the caller once it can.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "caller.h"
#include "door_process.h"
#include "node_dir.h"
#include "socket_pair.h"
#include "wait_until.h"

namespace {

constexpr char kCannotTake[] =
    ": cannot take the caller (Too many open files); trying again each second";

// What the door writes on stderr, read as it comes.
class ErrReader {
 public:
  explicit ErrReader(int fd) : fd_(fd) {}
  ~ErrReader() { close(fd_); }
  bool WaitFor(const std::string& text, int timeout_s = 20) {
    return WaitUntil([&] { return Read(100), text_.find(text) != std::string::npos; },
                     std::chrono::seconds(timeout_s));
  }
  void Read(int wait_ms) {
    pollfd p{fd_, POLLIN, 0};
    char buf[1024];
    ssize_t n = 0;
    if (poll(&p, 1, wait_ms) > 0 && (n = read(fd_, buf, sizeof buf)) > 0)
      text_.append(buf, size_t(n));
  }
  const std::string& text() const { return text_; }
  // The port a listen on port 0 was given, as the waiting line names it (0: no such line).
  int WaitingPort() {
    const std::string head = "listen: waiting for a caller on 127.0.0.1:";
    auto whole_line = [&] {
      size_t at = text_.find(head);
      return at != std::string::npos && text_.find('\n', at) != std::string::npos;
    };
    if (!WaitUntil([&] { return Read(100), whole_line(); }, std::chrono::seconds(20))) return 0;
    return std::atoi(text_.c_str() + text_.find(head) + head.size());
  }

 private:
  int fd_;
  std::string text_;
};

// The lowest descriptor number the process does not have open: its next accept4() takes it.
int LowestFreeDescriptor(pid_t pid) {
  std::set<int> open_fds;
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(dir.c_str());
  if (!d) return -1;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') open_fds.insert(std::atoi(e->d_name));
  closedir(d);
  int n = 0;
  while (open_fds.count(n)) ++n;
  return n;
}

// The process's CPU time so far, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  long ticks = 0;
  // The name in field 2 has no blanks here ("(hxquorvx)"); user and system time are 14 and 15.
  for (int i = 1; i <= 15 && in >> field; ++i)
    if (i >= 14) ticks += std::atol(field.c_str());
  return ticks;
}

int WaitExit(pid_t pid, int timeout_s) {
  int status = 0;
  auto exited = [&] {
    return waitpid(pid, &status, WNOHANG) == pid ||
           (std::this_thread::sleep_for(std::chrono::milliseconds(20)), false);
  };
  if (WaitUntil(exited, std::chrono::seconds(timeout_s)))
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

TEST(Listen, ACallerThatCannotBeTakenWaitsWithoutSpinningAndIsTakenLater) {
  NodeDir node;
  WriteQuestionFile(node, "HXQUORVX.DAT", 3);
  node.write("HXDOORS.DAT", NightOwlDropFile("38400"));
  int err[2];
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  Launch launch;
  launch.argv = {DoorBinary(), "--com1=listen:127.0.0.1:0", "--console=none"};
  launch.dir = node.path();
  launch.err = err[1];
  pid_t pid = StartProgram(launch);
  close(err[1]);
  ErrReader door_err(err[0]);
  int port = door_err.WaitingPort();  // the system picked it
  ASSERT_GT(port, 0) << door_err.text();

  // Every descriptor the door could take its caller on is over its limit.
  rlimit found{};
  ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, nullptr, &found), 0);
  rlimit tight = found;
  tight.rlim_cur = rlim_t(LowestFreeDescriptor(pid));
  ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &tight, nullptr), 0);
  int fd = DialLoopback(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(door_err.WaitFor(kCannotTake)) << door_err.text();

  long before = CpuTicks(pid);
  for (int i = 0; i < 25; ++i) door_err.Read(100);  // a couple of its tries
  EXPECT_LT(CpuTicks(pid) - before, sysconf(_SC_CLK_TCK) / 2) << "the listen spins";
  EXPECT_EQ(door_err.text().find(kCannotTake), door_err.text().rfind(kCannotTake))
      << "said more than once:\n"
      << door_err.text();

  ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &found, nullptr), 0);
  Caller caller(fd);
  EXPECT_TRUE(caller.WaitFor("[y/n]")) << caller.Screen() << door_err.text();
  caller.HangUp();
  EXPECT_EQ(WaitExit(pid, 30), 0) << door_err.text();
}

}  // namespace
