// Spawning the door with pipes for its output and a deadline.
#include "door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "wait_until.h"

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {

// The environment with the launch's NAME=value settings in place of the same names'.
std::vector<char*> EnvironmentWith(const std::vector<std::string>& settings) {
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    bool replaced = std::any_of(settings.begin(), settings.end(), [entry](const std::string& s) {
      size_t eq = s.find('=');
      return eq != std::string::npos && entry.substr(0, eq + 1) == s.substr(0, eq + 1);
    });
    if (!replaced) env.push_back(*e);
  }
  for (const std::string& s : settings) env.push_back(const_cast<char*>(s.c_str()));
  env.push_back(nullptr);
  return env;
}

}  // namespace

// Everything the child needs is built before the fork: the test runs threads, and a child of a
// threaded process may not allocate (a lock another thread held at the fork stays held).
pid_t StartProgram(const Launch& launch) {
  std::vector<char*> argv;
  for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> env = EnvironmentWith(launch.env);
  pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();
  if (launch.terminal >= 0) ioctl(launch.terminal, TIOCSCTTY, 0);
  int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  const int stdio[3] = {launch.in, launch.out, launch.err};
  for (int fd = 0; fd < 3; ++fd) dup2(stdio[fd] >= 0 ? stdio[fd] : devnull, fd);
  if (launch.fd3 >= 0) dup2(launch.fd3, 3);
  if (!launch.dir.empty() && chdir(launch.dir.c_str()) != 0) _exit(127);
  execvpe(argv[0], argv.data(), env.data());
  _exit(127);
}

std::string NightOwlDropFile(const std::string& speed, const std::string& port, const char* end) {
  const std::string lines[20] = {"0", "Night Owl", "x",     "y",  speed,   port,    "0",
                                 "0", "z",         "FALSE", "10", "0",     "0",     "30",
                                 "0", "0",         "x",     "x",  "FALSE", "115200"};
  std::string drop;
  for (const std::string& line : lines) drop += line + end;
  return drop;
}

std::string DoorBinary() {
  return std::string(QUORVEX_BINARY_DIR) + "/hxquorvx";
}

DoorRun RunDoor(const std::string& node_dir, const DoorOptions& options) {
  Launch launch;
  launch.argv = {options.binary.empty() ? DoorBinary() : options.binary};
  launch.argv.insert(launch.argv.end(), options.args.begin(), options.args.end());
  std::string dump = node_dir + "/screen.txt";
  if (options.dump) launch.argv.push_back("--console=dump:" + dump);
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  launch.dir = node_dir;
  launch.in = options.stdio_fd;
  launch.out = options.stdio_fd >= 0 ? options.stdio_fd : out[1];
  launch.err = err[1];
  launch.fd3 = options.pass_fd;
  launch.env = options.env;
  // No controlling terminal: the console stays headless whatever the test runner has.
  pid_t pid = StartProgram(launch);
  close(out[1]);
  close(err[1]);
  // The descriptor now belongs to the door: a copy kept here would hold the line open.
  if (options.pass_fd >= 0) close(options.pass_fd);
  if (options.stdio_fd >= 0) close(options.stdio_fd);
  DoorRun run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  auto drained = [&] {
    if (open_fds == 0) return true;
    if (poll(fds, 2, 200) <= 0) return false;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
        continue;
      }
      (i == 0 ? run.out : run.err).append(buf, size_t(n));
    }
    return open_fds == 0;
  };
  if (!WaitUntil(drained, std::chrono::seconds(options.timeout_s))) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  for (pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (options.dump) run.screen = ReadWholeFile(dump);
  return run;
}
