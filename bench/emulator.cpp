// The emulator beside the door: a DOS program sending at 115200 under dosbox, its COM1 a TCP
// connection to this program, measured as the door is (CPU, wake-ups, bytes delivered).
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rows.h"
#include "table.h"

namespace {

const char* const kIdleFigure = "emulator (dosbox), idle at the DOS prompt (5 s)";
const char* const kSendFigure =
    "emulator (dosbox), a DOS program sending as fast as THRE allows at 115200 (10 s)";

// What every thread of a process has run and how often it was switched out.
struct Usage {
  uint64_t cpu_ns = 0, switches = 0;
};
Usage UsageOf(pid_t pid) {
  Usage u;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(tasks.c_str());
  if (!d) return u;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string task = tasks + "/" + e->d_name;
    std::ifstream stat(task + "/schedstat");
    uint64_t ns = 0;
    stat >> ns;
    u.cpu_ns += ns;
    std::ifstream status(task + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.find("ctxt_switches:") != std::string::npos)
        u.switches += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
  }
  closedir(d);
  return u;
}

int Run(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> a;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A loopback listener on a free port; -1 on failure.
int Listen(int& port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 1) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (s >= 0) close(s);
    return -1;
  }
  port = ntohs(a.sin_port);
  return s;
}

struct Emulator {
  pid_t pid = -1;
  int conn = -1;
};

// dosbox headless in dir, COM1 a client of port, running program (or nothing) at start.
bool StartDosbox(const std::string& dosbox, const std::string& dir, int listener, int port,
                 const std::string& program, Emulator& e) {
  std::ofstream conf(dir + "/dosbox.conf");
  conf << "[sdl]\noutput=surface\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
       << "[serial]\nserial1=nullmodem server:127.0.0.1 port:" << port << " transparent:1\n"
       << "[autoexec]\nmount c \"" << dir << "\"\nc:\n"
       << program << "\n";
  conf.close();
  e.pid = fork();
  if (e.pid == 0) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("HOME", dir.c_str(), 1);
    int log = open((dir + "/dosbox.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, 1);
    dup2(log, 2);
    setsid();
    std::string c = dir + "/dosbox.conf";
    execl(dosbox.c_str(), dosbox.c_str(), "-conf", c.c_str(), nullptr);
    _exit(127);
  }
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, 20000) != 1) return false;
  e.conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  return e.conn >= 0;
}

void Stop(Emulator& e) {
  if (e.conn >= 0) close(e.conn);
  if (e.pid > 0) {
    kill(e.pid, SIGKILL);
    waitpid(e.pid, nullptr, 0);
  }
}

uint64_t Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// Reads whatever arrives for seconds: the bytes.
double Drain(int conn, double seconds) {
  uint64_t end = Now() + uint64_t(seconds * 1e9);
  double bytes = 0;
  char buf[65536];
  for (uint64_t now = Now(); now < end; now = Now()) {
    pollfd p{conn, POLLIN, 0};
    poll(&p, 1, int((end - now) / 1000000) + 1);
    ssize_t n;
    while ((n = recv(conn, buf, sizeof buf, MSG_DONTWAIT)) > 0) bytes += double(n);
  }
  return bytes;
}

// The emulator's figures over a window after a settling time: CPU s/s, wake-ups/s, bytes/s.
bool Measure(const std::string& dosbox, const std::string& dir, const std::string& program,
             double seconds, double out[3]) {
  int port = 0;
  int listener = Listen(port);
  if (listener < 0) return false;
  Emulator e;
  bool ok = StartDosbox(dosbox, dir, listener, port, program, e);
  close(listener);
  if (ok) {
    Drain(e.conn, 3);  // dosbox starts, runs its autoexec
    Usage u0 = UsageOf(e.pid);
    uint64_t t0 = Now();
    double bytes = Drain(e.conn, seconds);
    Usage u1 = UsageOf(e.pid);
    double wall = double(Now() - t0) / 1e9;
    out[0] = double(u1.cpu_ns - u0.cpu_ns) / 1e9 / wall;
    out[1] = double(u1.switches - u0.switches) / wall;
    out[2] = bytes / wall;
    ok = u1.cpu_ns > 0;
  }
  Stop(e);
  return ok;
}

}  // namespace

void EmulatorRows(const std::string& dosbox, const std::string& nasm, const std::string& sender) {
  if (dosbox.empty() || nasm.empty()) {
    std::fprintf(stderr, "emulator: skipped, %s is not installed\n",
                 dosbox.empty() ? "dosbox" : "nasm");
    AddRow("emulator (dosbox) side by side",
           std::string("skipped: ") + (dosbox.empty() ? "dosbox" : "nasm") + " is not installed");
    return;
  }
  std::fprintf(stderr, "the emulator: dosbox idle, then sending at 115200\n");
  char tmpl[] = "/tmp/quorvex-bench-dosbox-XXXXXX";
  if (!mkdtemp(tmpl)) return;
  std::string dir = tmpl;
  double f[3] = {0, 0, 0};
  if (Measure(dosbox, dir, "", 5, f))
    AddRow(kIdleFigure, Fmt("%.4f CPU s/s, %.0f wake-ups/s, %.0f bytes/s", f[0], f[1], f[2]));
  else
    AddRow(kIdleFigure, "not taken: dosbox did not connect its COM1 (see " + dir + "/dosbox.log)");
  if (Run({nasm, "-f", "bin", "-o", dir + "/SEND.COM", sender}) != 0) {
    AddRow(kSendFigure, "not taken: nasm could not build " + sender);
  } else if (Measure(dosbox, dir, "SEND.COM", 10, f)) {
    AddRow(kSendFigure, Fmt("%.4f CPU s/s, %.0f wake-ups/s, %.0f bytes/s, %.2f%% of line rate",
                            f[0], f[1], f[2], 100 * f[2] * CharUs(115200) / 1e6));
  } else {
    AddRow(kSendFigure, "not taken: dosbox did not connect its COM1 (see " + dir + "/dosbox.log)");
    return;  // its log stays for a look
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
