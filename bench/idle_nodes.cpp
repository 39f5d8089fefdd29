// A board of idle nodes as a sysop installs one: a node directory each, one question file
// hard-linked into all of them, every door idle at a question prompt.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "caller_script.h"
#include "platform/dos/share_lock.h"
#include "rows.h"
#include "table.h"

namespace {

constexpr int kLiveCallers = 4;
constexpr int kKeysEach = 25;
constexpr int kNewNodes = 10;
constexpr int kShareChecks = 200;

// The share check of one open of the question file as the DOS open makes it, and the close that
// drops its markers again: the medians, in microseconds.
struct ShareCost {
  double reader_check = 0, deny_write_check = 0, close = 0;
};

ShareRequest Reader(bool deny_write) {
  ShareRequest r;
  r.reads = true;
  r.deny_write = deny_write;
  return r;
}

// -1 when the file would not open or the check refused it.
double TimedCheck(const std::string& path, const ShareRequest& request,
                  std::vector<double>& closes) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  uint64_t t0 = NowNs();
  int err = share_acquire(fd, request);
  uint64_t t1 = NowNs();
  close(fd);
  closes.push_back(double(NowNs() - t1) / 1e3);
  return err == 0 ? double(t1 - t0) / 1e3 : -1;
}

bool MeasureShareCost(const std::string& path, ShareCost& cost) {
  std::vector<double> reader, deny_write, closes;
  for (int i = 0; i < kShareChecks; ++i) {
    double a = TimedCheck(path, Reader(false), closes), b = TimedCheck(path, Reader(true), closes);
    if (a < 0 || b < 0) return false;
    reader.push_back(a);
    deny_write.push_back(b);
  }
  cost = ShareCost{Median(reader), Median(deny_write), Median(closes)};
  return true;
}

// The same checks beside a single door's hold on the file (read, deny write).
bool ShareCostBesideOne(const std::string& path, ShareCost& cost) {
  int holder = open(path.c_str(), O_RDWR | O_CLOEXEC);
  bool ok = holder >= 0 && share_acquire(holder, Reader(true)) == 0 && MeasureShareCost(path, cost);
  if (holder >= 0) close(holder);
  return ok;
}

void ShareCostRow(const std::string& path, int nodes, bool beside_one, const ShareCost& one) {
  std::string figure = "share check of an open of the question file, 1 holder and " +
                       std::to_string(nodes) + " (median of " + std::to_string(kShareChecks) + ")";
  ShareCost many;
  if (!beside_one || !MeasureShareCost(path, many)) {
    AddRow(figure, "not taken: the question file would not open with its sharing");
    return;
  }
  std::string m =
      Fmt("deny-none reader %.1f / %.1f us, read deny-write %.1f / %.1f us", one.reader_check,
          many.reader_check, one.deny_write_check, many.deny_write_check) +
      Fmt("; close %.1f / %.1f us", one.close, many.close);
  // Flat: the reader's check among them all within twice its cost beside one.
  AddRow(figure, m, "the same at 10,000 as at 1", Met(many.reader_check < 2 * one.reader_check));
}

bool AllAtAPrompt(const std::vector<CallerScript*>& callers) {
  for (auto* c : callers)
    if (!c->gone && c->prompts == 0) return false;
  return true;
}

int AtAPrompt(const std::vector<CallerScript*>& callers) {
  int n = 0;
  for (auto* c : callers) n += !c->gone && c->prompts > 0;
  return n;
}

void CpuOfIdleNodes(const std::vector<CallerScript*>& idle, int nodes, double up_s) {
  uint64_t cpu0 = 0, sw0 = 0, cpu1 = 0, sw1 = 0;
  for (auto* c : idle) cpu0 += ProcCpuNs(c->node.pid), sw0 += ProcSwitches(c->node.pid);
  uint64_t t0 = NowNs();
  usleep(5000000);
  double wall = double(NowNs() - t0) / 1e9;
  for (auto* c : idle) cpu1 += ProcCpuNs(c->node.pid), sw1 += ProcSwitches(c->node.pid);
  double cpu = double(cpu1 - cpu0) / 1e9 / wall, goal = 0.5 * nodes / 10000;
  AddRow(std::to_string(nodes) + " idle nodes, one question file hard-linked into each",
         Fmt("%.4f CPU s/s in all, %.0f wake-ups/s; all up in %.1f s", cpu,
             double(sw1 - sw0) / wall, up_s),
         Fmt("<= %g CPU s/s (0.5 at 10,000)", goal), Met(cpu <= goal));
}

// The floor under the idle nodes' figure: as many bare processes doing nothing but waking once a
// second (spread over the second as the nodes are), measured in the same window as the nodes. A
// virtual machine charges a process for waking from a long sleep far more than for its work, and
// the less busy its CPUs, the more.
void BareSleepersRow(const std::vector<CallerScript*>& idle) {
  std::vector<pid_t> kids;
  size_t count = idle.size();
  for (size_t i = 0; i < count; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      timespec phase{0, long(int64_t(i) * 1000000000 / int64_t(count))};
      nanosleep(&phase, nullptr);
      for (;;) {
        timespec second{1, 0};
        ppoll(nullptr, 0, &second, nullptr);
      }
    }
    if (pid > 0) kids.push_back(pid);
  }
  usleep(2000000);
  uint64_t bare0 = 0, bare1 = 0, nodes0 = 0, nodes1 = 0;
  for (pid_t k : kids) bare0 += ProcCpuNs(k);
  for (auto* c : idle) nodes0 += ProcCpuNs(c->node.pid);
  usleep(5000000);
  for (pid_t k : kids) bare1 += ProcCpuNs(k);
  for (auto* c : idle) nodes1 += ProcCpuNs(c->node.pid);
  for (pid_t k : kids) kill(k, SIGKILL);
  for (pid_t k : kids) waitpid(k, nullptr, 0);
  // A bare process wakes once a second; a node waiting for an answer only at its time-out.
  double per_bare = kids.empty() ? 0 : double(bare1 - bare0) / 1e3 / 5 / double(kids.size());
  double per_node = idle.empty() ? 0 : double(nodes1 - nodes0) / 1e3 / 5 / double(idle.size());
  AddRow(Fmt("the idle nodes beside as many bare processes waking once a second (%.0f each)",
             double(count)),
         Fmt("CPU a second: node %.1f us, bare process %.1f us (this machine's floor)", per_node,
             per_bare));
}

void NewNodeStartUp(const NodeSetup& s, int nodes) {
  std::vector<double> ms, bare_ms;
  for (int i = 0; i < kNewNodes; ++i) {
    bare_ms.push_back(double(TimeCommand({"/bin/true"})) / 1e6);
    CallerScript c;
    c.setup = s;
    std::string error, dir = MakeNodeDir(s);
    if (dir.empty() || !StartDoor(s, dir, c.node, error)) break;
    std::vector<CallerScript*> one = {&c};
    if (RunCallers(one, 10, [&] { return !c.node.received.empty(); }))
      ms.push_back(double(NowNs() - c.node.started_ns) / 1e6);
    EndDoor(c.node);
  }
  std::string figure = "start-up of a new node among " + std::to_string(nodes) +
                       " idle, to its first byte (" + std::to_string(kNewNodes) + " starts)";
  if (ms.empty())
    AddRow(figure, "not taken: no new node started", "< 10 ms");
  else
    AddRow(figure,
           Fmt("median %.2f ms, worst %.2f ms; /bin/true meanwhile %.2f ms", Median(ms), Worst(ms),
               Median(bare_ms)),
           "< 10 ms", Met(Median(ms) < 10));
}

void LiveEchoes(const NodeSetup& s, int nodes) {
  std::string error;
  auto live = StartCallers(s, kLiveCallers, kKeysEach, error);
  for (auto& c : live) {
    c->think_ns = 20000000;
    c->think_spread_ns = 1000000000;  // the key lands at any moment of the second
  }
  auto ptrs = Pointers(live);
  RunCallers(ptrs, 30 + kKeysEach * 2);
  std::vector<double> echo;
  for (auto* c : ptrs)
    for (const KeyCycle& k : c->cycles) echo.push_back(double(k.echo_ns) / 1e6);
  EndAll(live);
  std::string figure = "key to echo at 115200 among " + std::to_string(nodes) + " idle nodes (" +
                       std::to_string(echo.size()) + " keys at random moments of the second)";
  if (echo.empty())
    AddRow(figure, "not taken: no key was answered", "worst < 2 ms");
  else
    AddRow(figure, Fmt("worst %.3f ms, median %.3f ms", Worst(echo), Median(echo)), "worst < 2 ms",
           Met(Worst(echo) < 2));
  // The floor under that worst: the same keys to a process that only echoes.
  std::vector<double> bare = BareEchoUs(int(echo.size()), 20000, 1000000);
  if (!bare.empty())
    AddRow("key to echo, a bare echo process among " + std::to_string(nodes) +
               " idle nodes (this machine's wake-up)",
           Fmt("worst %.3f ms, median %.3f ms of %.0f", Worst(bare) / 1e3, Median(bare) / 1e3,
               double(bare.size())));
}

}  // namespace

void IdleNodesRows(const NodeSetup& base, int nodes) {
  std::fprintf(stderr, "%d idle nodes sharing one question file\n", nodes);
  char tmpl[] = "/tmp/quorvex-bench-board-XXXXXX";
  std::error_code ec;
  if (!mkdtemp(tmpl)) return;
  std::string board = tmpl;
  NodeSetup s = base;
  s.questions = board + "/HXQUORVX.DAT";
  s.link_questions = true;
  s.answer_timeout_s = 3600;  // idle at the prompt for the whole run: no time-out comes
  std::string figure =
      std::to_string(nodes) + " idle nodes, one question file hard-linked into each";
  if (!std::filesystem::copy_file(base.questions, s.questions, ec)) {
    AddRow(figure, "not taken: " + s.questions + ": " + ec.message());
    return;
  }
  ShareCost one;
  bool beside_one = ShareCostBesideOne(s.questions, one);
  std::string error;
  uint64_t t0 = NowNs();
  auto idle = StartCallers(s, nodes, 0, error);
  auto ptrs = Pointers(idle);
  int wait_s = 60 + nodes / 50;
  RunCallers(ptrs, wait_s, [&] { return AllAtAPrompt(ptrs); });
  double up_s = double(NowNs() - t0) / 1e9;
  int up = AtAPrompt(ptrs);
  if (idle.empty() || up < nodes) {
    AddRow(figure, idle.empty() ? "not taken: " + error
                                : Fmt("not taken: %.0f of %.0f nodes at a prompt after %.0f s", up,
                                      nodes, wait_s));
  } else {
    CpuOfIdleNodes(ptrs, nodes, up_s);
    BareSleepersRow(ptrs);
    ShareCostRow(s.questions, nodes, beside_one, one);
    NewNodeStartUp(s, nodes);
    LiveEchoes(s, nodes);
  }
  EndAll(idle);
  std::filesystem::remove_all(board, ec);
}
