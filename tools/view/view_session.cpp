// The viewer's loop: frames from the node into the screen model, the terminal's keys to the
// node, drawing at most every 15 ms.
#include "view_session.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/console/key_decoder.h"
#include "platform/console/renderer.h"
#include "platform/console/screen.h"
#include "platform/machine/fatal_signals.h"
#include "view_socket.h"

namespace {

constexpr int kFirstFrameMs = 5000;
constexpr int64_t kFrameMs = 15;
constexpr int64_t kLoneEscMs = 50;
constexpr int64_t kSizeCheckMs = 250;

volatile sig_atomic_t g_stop = 0;

void on_stop(int) {
  g_stop = 1;
}

void catch_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  fatal_signals_install();
}

int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The frame becomes the model the renderer draws; a bell rings when the node's count moved.
void show(const ViewFrame& frame, uint8_t& bells) {
  Screen& s = screen();
  std::memcpy(s.cells, frame.cells, sizeof s.cells);
  s.col = frame.cursor_col;
  s.row = frame.cursor_row;
  if (frame.bells != bells) ++s.beeps;
  bells = frame.bells;
  ++s.generation;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

// The codes up to the detach key, if it was typed (never the scan code of an extended key).
size_t detach_at(const std::string& codes) {
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] == '\0')
      ++i;
    else if (codes[i] == kDetachKey)
      return i;
  }
  return std::string::npos;
}

struct Session {
  int fd = -1;
  ViewFrameReader reader;
  uint8_t bells = 0;
  KeyDecoder keys;
  int64_t last_key_ms = 0, last_draw_ms = 0, last_size_ms = 0;
  std::string ending;  // why the session ended, for the sysop
  bool failed = false;
};

void end(Session& s, const std::string& why, bool failed) {
  if (s.ending.empty()) s.ending = why;
  s.failed = s.failed || failed;
}

void read_node(Session& s) {
  char buf[16384];
  ssize_t n = read(s.fd, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) return end(s, "the node closed the view", false);
  view_frame_feed(s.reader, std::string_view(buf, size_t(n)));
  ViewFrame frame;
  std::string error;
  ViewRead r;
  while ((r = view_frame_next(s.reader, frame, error)) == ViewRead::Frame) show(frame, s.bells);
  if (r == ViewRead::Bad) end(s, error, true);
}

void read_keys(Session& s, int key_fd, std::string& codes) {
  char buf[256];
  ssize_t n = read(key_fd, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) return end(s, "the terminal has gone", false);
  for (ssize_t i = 0; i < n; ++i) key_decoder_feed(s.keys, uint8_t(buf[i]), codes);
  s.last_key_ms = now_ms();
}

void pass_keys(Session& s, std::string codes) {
  size_t detach = detach_at(codes);
  if (detach != std::string::npos) codes.resize(detach);
  if (!codes.empty() && !send_all(s.fd, codes)) end(s, "the node closed the view", false);
  if (detach != std::string::npos) end(s, "detached; the call goes on", false);
}

void run(Session& s) {
  int key_fd = renderer_key_fd();
  while (s.ending.empty()) {
    if (g_stop) return end(s, "stopped; the call goes on", false);
    int timeout = renderer_dirty() || renderer_pending() ? int(kFrameMs) : int(kSizeCheckMs);
    if (key_decoder_pending(s.keys)) timeout = std::min(timeout, int(kLoneEscMs));
    pollfd fds[2] = {{s.fd, POLLIN, 0}, {key_fd, POLLIN, 0}};
    poll(fds, 2, timeout);
    std::string codes;
    if (fds[0].revents) read_node(s);
    if (fds[1].revents) read_keys(s, key_fd, codes);
    int64_t now = now_ms();
    if (key_decoder_pending(s.keys) && now - s.last_key_ms >= kLoneEscMs)
      key_decoder_flush(s.keys, codes);
    if (!codes.empty()) pass_keys(s, codes);
    if (now - s.last_size_ms >= kSizeCheckMs) {
      renderer_check_size();
      s.last_size_ms = now;
    }
    renderer_pump();
    if (renderer_dirty() && !renderer_pending() && now - s.last_draw_ms >= kFrameMs) {
      renderer_draw();
      s.last_draw_ms = now;
    }
  }
}

}  // namespace

int run_view_session(const std::string& path) {
  Session s;
  std::string error;
  s.fd = view_connect(path, error);
  ViewFrame first;
  if (s.fd < 0 || !view_read_frame(s.fd, s.reader, first, kFirstFrameMs, error)) {
    std::fprintf(stderr, "hxquorvx-view: %s: %s\n", path.c_str(), error.c_str());
    if (s.fd >= 0) close(s.fd);
    return 1;
  }
  s.bells = first.bells;
  show(first, s.bells);
  catch_signals();
  renderer_set_caption(" hxquorvx-view " + path + "    Ctrl-] detaches");
  std::string reason;
  if (renderer_open(reason) != RendererOpen::Done) {
    std::fprintf(stderr, "hxquorvx-view: %s\n", reason.c_str());
    close(s.fd);
    return 1;
  }
  s.keys.options = renderer_key_options();
  run(s);
  renderer_close();
  close(s.fd);
  std::fprintf(stderr, "hxquorvx-view: %s: %s\n", path.c_str(), s.ending.c_str());
  return s.failed ? 1 : 0;
}
