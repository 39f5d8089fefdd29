// Starting, ending and reading the real door for the benchmarks.
#include "door_node.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

cpu_set_t g_door_cpus;
bool g_caller_cpu_reserved = false;

std::string ReadProc(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The number after "key:" in a /proc file of "key: value" lines, or 0.
uint64_t ProcField(pid_t pid, const char* file, const char* key) {
  std::string text = ReadProc(pid, file);
  size_t at = 0;
  uint64_t total = 0;
  std::string k = std::string(key) + ":";
  while ((at = text.find(k, at)) != std::string::npos) {
    if (at == 0 || text[at - 1] == '\n')
      total += std::strtoull(text.c_str() + at + k.size(), nullptr, 10);
    at += k.size();
  }
  return total;
}

std::string DropFile(int bps) {
  // The caller Night Owl, security 10, 30 minutes, ANSI off, on COM1 locked at bps.
  std::string speed = std::to_string(bps);
  const std::string lines[20] = {"0", "Night Owl", "x",     "y",  speed,   "1",  "0",
                                 "0", "z",         "FALSE", "10", "0",     "0",  "30",
                                 "0", "0",         "x",     "x",  "FALSE", speed};
  std::string drop;
  for (const std::string& line : lines) drop += line + "\r\n";
  return drop;
}

void Write(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// What a child needs, made before it is started: the child shares this process's memory and
// descriptor table until it has its own table, so it may only make system calls.
struct ChildPlan {
  std::vector<std::string> args;
  std::vector<char*> argv;
  std::string dir;
  std::string err_path;  // empty: stderr to /dev/null
  int fd3 = -1;          // the descriptor the child gets as 3, at or below keep
  int keep = 2;          // the child's table is a copy of descriptors 0 to keep
};

ChildPlan PlanChild(const std::vector<std::string>& argv, const std::string& dir) {
  ChildPlan plan;
  plan.args = argv;
  for (std::string& a : plan.args) plan.argv.push_back(a.data());
  plan.argv.push_back(nullptr);
  plan.dir = dir;
  if (!dir.empty()) plan.err_path = dir + "/stderr.txt";
  return plan;
}

int ExecChild(void* arg) {
  const ChildPlan& plan = *static_cast<const ChildPlan*>(arg);
  // A kernel without close_range() copies the whole table.
  if (close_range(unsigned(plan.keep) + 1, ~0u, CLOSE_RANGE_UNSHARE) != 0 &&
      unshare(CLONE_FILES) != 0)
    _exit(127);
  LeaveCallerCpu();
  if (!plan.dir.empty() && chdir(plan.dir.c_str()) != 0) _exit(127);
  int devnull = open("/dev/null", O_RDWR);
  dup2(devnull, 0);
  dup2(devnull, 1);
  int err = plan.err_path.empty() ? devnull : open(plan.err_path.c_str(), O_WRONLY | O_CREAT, 0644);
  dup2(err, 2);
  if (plan.fd3 == 3) fcntl(3, F_SETFD, 0);
  if (plan.fd3 > 3) {
    dup2(plan.fd3, 3);
    close(plan.fd3);
  }
  setsid();
  execvp(plan.argv[0], plan.argv.data());
  _exit(127);
}

// A BBS starts a door from a node process holding its own caller's line; this process holds every
// caller's. A child made by fork() or vfork() starts with a copy of this process's descriptor
// table, and with ten thousand sockets in it that copy, and closing them all again at exec, cost
// more than the door's own start. So the child shares the table at first and copies no more than
// its low descriptors, and the descriptor it gets as 3 is first put in a low slot kept for it.
int g_null = -1;       // /dev/null, what the slot holds between starts
int g_hand_over = -1;  // the low slot

pid_t SpawnChild(ChildPlan& plan, int fd3) {
  if (g_null < 0) {
    g_null = open("/dev/null", O_RDWR | O_CLOEXEC);
    g_hand_over = fcntl(g_null, F_DUPFD_CLOEXEC, 3);
  }
  if (fd3 >= 0) {
    if (g_hand_over < 0 || dup3(fd3, g_hand_over, O_CLOEXEC) < 0) return -1;
    plan.fd3 = g_hand_over;
    plan.keep = g_hand_over;
  }
  alignas(16) static char stack[256 * 1024];
  pid_t pid =
      clone(ExecChild, stack + sizeof stack, CLONE_VM | CLONE_VFORK | CLONE_FILES | SIGCHLD, &plan);
  if (fd3 >= 0) dup3(g_null, g_hand_over, O_CLOEXEC);
  return pid;
}

}  // namespace

uint64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

bool ReserveCallerCpu() {
  cpu_set_t all;
  CPU_ZERO(&all);
  if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < 2) return false;
  int last = -1;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &all)) last = i;
  const char* chosen = std::getenv("BENCH_CALLER_CPU");
  if (chosen && *chosen) {
    int cpu = std::atoi(chosen);
    if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &all)) return false;
    last = cpu;
  }
  cpu_set_t mine;
  CPU_ZERO(&mine);
  CPU_SET(last, &mine);
  if (sched_setaffinity(0, sizeof mine, &mine) != 0) return false;
  g_door_cpus = all;
  CPU_CLR(last, &g_door_cpus);
  g_caller_cpu_reserved = true;
  // On that CPU another task may run too: with a short slice the loop takes it back at once when
  // a byte arrives, as the door's machine does.
  struct {
    uint32_t size, policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime, deadline, period;
  } attr{};
  if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0 && attr.policy == SCHED_OTHER) {
    attr.size = sizeof attr;
    attr.flags = 0;
    attr.runtime = 100000;
    syscall(SYS_sched_setattr, 0, &attr, 0);
  }
  return true;
}

void LeaveCallerCpu() {
  if (g_caller_cpu_reserved) sched_setaffinity(0, sizeof g_door_cpus, &g_door_cpus);
}

std::vector<double> BareEchoUs(int keys, uint64_t gap_us, uint64_t spread_us) {
  std::vector<double> us;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return us;
  pid_t pid = fork();
  if (pid == 0) {
    LeaveCallerCpu();
    close(sv[0]);
    char b;
    while (recv(sv[1], &b, 1, 0) == 1 && send(sv[1], &b, 1, MSG_NOSIGNAL) == 1) {
    }
    _exit(0);
  }
  close(sv[1]);
  if (pid < 0) {
    close(sv[0]);
    return us;
  }
  std::mt19937_64 random{NowNs()};
  for (int i = 0; i < keys; ++i) {
    usleep(useconds_t(gap_us + (spread_us ? random() % spread_us : 0)));
    char b = 'k';
    uint64_t t0 = NowNs();
    send(sv[0], &b, 1, MSG_NOSIGNAL);
    while (recv(sv[0], &b, 1, MSG_DONTWAIT) != 1) {
    }
    us.push_back(double(NowNs() - t0) / 1e3);
  }
  close(sv[0]);
  waitpid(pid, nullptr, 0);
  return us;
}

std::string MakeNodeDir(const NodeSetup& setup) {
  char tmpl[] = "/tmp/quorvex-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return "";
  std::string dir = tmpl;
  std::string questions = dir + "/HXQUORVX.DAT";
  std::error_code ec;
  bool there = setup.link_questions ? link(setup.questions.c_str(), questions.c_str()) == 0
                                    : std::filesystem::copy_file(setup.questions, questions, ec);
  if (!there) {
    std::filesystem::remove_all(dir, ec);
    return "";
  }
  Write(dir + "/HXDOORS.DAT", DropFile(setup.bps));
  return dir;
}

bool StartDoor(const NodeSetup& setup, const std::string& dir, DoorNode& node, std::string& error) {
  int sv[2];
  int type = setup.packets ? SOCK_SEQPACKET : SOCK_STREAM;
  if (socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, sv) != 0) {
    error = std::string("socketpair: ") + std::strerror(errno);
    return false;
  }
  std::vector<std::string> argv = setup.wrapper;
  argv.insert(argv.end(), {setup.door, "/D" + std::to_string(setup.answer_timeout_s), "--com1=fd:3",
                           "--uart=" + setup.uart, "--console=none"});
  node.dir = dir;
  ChildPlan plan = PlanChild(argv, dir);
  node.started_ns = NowNs();
  node.pid = SpawnChild(plan, sv[1]);
  if (node.pid < 0) {
    error = std::string("clone: ") + std::strerror(errno);
    close(sv[0]);
    close(sv[1]);
    return false;
  }
  close(sv[1]);
  node.sock = sv[0];
  fcntl(node.sock, F_SETFL, O_NONBLOCK);
  return true;
}

int EndDoor(DoorNode& node, int timeout_s) {
  if (node.sock >= 0) close(node.sock);
  node.sock = -1;
  int status = 0, code = -1;
  for (int i = 0; node.pid > 0 && i < timeout_s * 100; ++i) {
    if (waitpid(node.pid, &status, WNOHANG) == node.pid) {
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      node.pid = -1;
    } else {
      usleep(10000);
    }
  }
  if (node.pid > 0) {
    kill(node.pid, SIGKILL);
    waitpid(node.pid, &status, 0);
    node.pid = -1;
  }
  std::error_code ec;
  if (!node.dir.empty()) std::filesystem::remove_all(node.dir, ec);
  return code;
}

uint64_t TimeCommand(const std::vector<std::string>& argv) {
  ChildPlan plan = PlanChild(argv, "");
  uint64_t t0 = NowNs();
  pid_t pid = SpawnChild(plan, -1);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  return NowNs() - t0;
}

uint64_t ProcCpuNs(pid_t pid) {
  return std::strtoull(ReadProc(pid, "schedstat").c_str(), nullptr, 10);
}
uint64_t ProcSwitches(pid_t pid) {
  return ProcField(pid, "status", "voluntary_ctxt_switches") +
         ProcField(pid, "status", "nonvoluntary_ctxt_switches");
}
uint64_t ProcPeakRssKib(pid_t pid) {
  return ProcField(pid, "status", "VmHWM");
}
uint64_t ProcPssKib(pid_t pid) {
  return ProcField(pid, "smaps_rollup", "Pss");
}
