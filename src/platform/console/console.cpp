// Console start and stop, the machine device, keyboard and time calls, DOS output, the model's
// read-out and the dump.
#include "platform/console/console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console/ansi.h"
#include "platform/console/headless_report.h"
#include "platform/console/keyboard.h"
#include "platform/console/renderer.h"
#include "platform/console/screen.h"
#include "platform/console/view_server.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "platform/unicode/cp437.h"

namespace {

// The terminal is redrawn at most this often; output in between is gathered into one frame.
constexpr uint64_t kFrameUs = 15000;
// How often the terminal's size is looked at, so that a resized terminal is drawn again even
// while nothing on the screen changes.
constexpr uint64_t kSizeCheckUs = 250000;

struct Console {
  bool started = false;
  bool device_added = false;
  int dump_fd = -1;
  std::string dump_path;
  uint64_t last_frame_us = 0;
  uint64_t last_size_check_us = 0;
  // What the sysop types after a frame may answer it: the terminal is read from this step
  // (machine_steps) on, once the program could have seen the frame.
  uint64_t keys_from_step = 0;
  // Its entries in the machine's queue (see schedule).
  MachineEvent wake{kNever, EventKind::Wake};  // a key sequence's time-out, a frame, the view
  MachineEvent look{0, EventKind::Look};       // its descriptors are read
};

Console g;
int g_device_tag;  // its address names the console to the machine

// A key sequence's time-out, the next frame, the view server's next look: none timed. With a
// terminal, view socket or keyboard descriptor the console is serviced at every platform call;
// with none, only at those (or once input is fed to it).
void schedule() {
  uint64_t next = keyboard_next_event_us();
  if (renderer_dirty() || renderer_pending()) next = std::min(next, g.last_frame_us + kFrameUs);
  machine_schedule(&g.wake, std::min(next, view_server_next_event_us()));
  bool looks = keyboard_fd() >= 0 || renderer_active() || view_server_wait_fd() >= 0;
  machine_schedule(&g.look, looks ? 0 : kNever);
}

// The terminal's keys, unless a frame went out too few steps ago for them to answer it.
void read_keys(uint64_t now_us) {
  if (machine_steps() >= g.keys_from_step) keyboard_service(now_us);
}

// A change the program can see: keys came, from the terminal or the view socket.
bool service(void*, uint64_t now_us) {
  size_t keys = keyboard_pending();
  read_keys(now_us);
  if (renderer_active() && now_us - g.last_size_check_us >= kSizeCheckUs) {
    renderer_check_size();
    g.last_size_check_us = now_us;
  }
  view_server_service(now_us);
  renderer_pump();
  if (renderer_dirty() && now_us - g.last_frame_us >= kFrameUs && !renderer_pending()) {
    renderer_draw();
    g.last_frame_us = now_us;
    g.keys_from_step = machine_steps() + kStepsToReply;
  }
  schedule();
  return keyboard_pending() != keys;
}

int wait_fds(void*, pollfd* fds, int max) {
  int n = 0;
  for (int fd : {keyboard_fd(), view_server_wait_fd(), renderer_resize_fd()})
    if (fd >= 0 && n < max) fds[n++] = pollfd{fd, POLLIN, 0};
  return n;
}

void add_device() {
  machine_remove_device(&g_device_tag);
  MachineDevice device;
  device.ctx = &g_device_tag;
  device.service = service;
  device.events = {&g.wake, &g.look};
  machine_schedule(&g.look, 0);
  device.wait_fds = wait_fds;
  device.fd_ready = [](void*, int fd, short) {
    if (fd == renderer_resize_fd()) renderer_resized();
    if (fd == keyboard_fd()) keyboard_fd_ready();
    if (fd == view_server_wait_fd()) view_server_fd_ready();
  };
  machine_add_device(device);
  g.device_added = true;
}

void reset_model(const KeyDecoderOptions& keys) {
  screen_reset();
  ansi_reset();
  keyboard_reset(keys);
}

bool open_dump(const std::string& path, std::string& error) {
  g.dump_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (g.dump_fd < 0) {
    error = "--console=dump:" + path + ": " + std::strerror(errno);
    return false;
  }
  g.dump_path = path;
  return true;
}

void write_dump() {
  if (g.dump_fd < 0) return;
  std::string text = console_screen_utf8();
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(g.dump_fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      std::fprintf(stderr, "%s: --console=dump:%s: %s\n", program_invocation_short_name,
                   g.dump_path.c_str(), std::strerror(errno));
      break;
    }
    p += n;
    left -= size_t(n);
  }
  close(g.dump_fd);
  g.dump_fd = -1;
}

// auto: the terminal when there is one. A terminal that is there but cannot be used is said
// once; the call runs on without the local screen.
bool start_terminal(ConsoleMode mode, std::string& error) {
  std::string reason;
  RendererOpen result = renderer_open(reason);
  if (result == RendererOpen::Done) return true;
  if (mode == ConsoleMode::Tty) {
    error = "--console=tty: " + reason;
    return false;
  }
  if (result == RendererOpen::Unusable)
    std::fprintf(stderr, "%s: --console=auto: %s; the local screen is not shown\n",
                 program_invocation_short_name, reason.c_str());
  return true;
}

}  // namespace

bool console_start(ConsoleMode mode, const std::string& dump_path, std::string& error) {
  console_stop();
  reset_model(KeyDecoderOptions{});
  if (mode == ConsoleMode::Dump && !open_dump(dump_path, error)) return false;
  if ((mode == ConsoleMode::Auto || mode == ConsoleMode::Tty) && !start_terminal(mode, error))
    return false;
  if (renderer_active()) {
    keyboard_reset(renderer_key_options());
    keyboard_attach(renderer_key_fd());
  }
  report_enable(!renderer_active());
  add_device();
  static bool at_exit_added = false;
  if (!at_exit_added) at_exit_added = std::atexit(console_stop) == 0;
  g.started = true;
  return true;
}

bool console_offer_view(const std::string& path, std::string& error) {
  machine_schedule(&g.look, 0);
  return view_server_open(path, error);
}

void console_stop() {
  if (!g.started) return;
  g.started = false;
  if (renderer_active()) renderer_draw();
  keyboard_attach(-1);
  renderer_close();
  write_dump();
  view_server_close();
  if (g.device_added) machine_remove_device(&g_device_tag);
  g.device_added = false;
}

// ---- Keyboard and time ----

namespace {
void (*g_first_key_test_hook)() = nullptr;

void first_key_test() {
  void (*hook)() = g_first_key_test_hook;
  g_first_key_test_hook = nullptr;
  if (hook) hook();
}
}  // namespace

void console_set_first_key_test_hook(void (*hook)()) {
  g_first_key_test_hook = hook;
}

bool crt_key_pressed() {
  first_key_test();
  report_key_test();
  machine_service();
  read_keys(machine_now_us());
  return keyboard_has_key();
}

// Waits for a key as the run time does, the machine idling meanwhile; with no keyboard at all
// (headless) there is nothing to wait for, and it gives 0 at once.
uint8_t crt_read_key() {
  first_key_test();
  report_key_test();
  machine_service();
  for (;;) {
    read_keys(clock_mono_us());
    if (keyboard_has_key()) return keyboard_take();
    if (!keyboard_can_deliver()) return 0;
    machine_idle(keyboard_next_event_us());
  }
}

void crt_delay(unsigned ms) {
  machine_wait_until(clock_mono_us() + uint64_t(ms) * 1000);
}

namespace {
bool g_headless_colour = true;
}  // namespace

bool crt_colour_display() {
  machine_service();
  return renderer_active() ? renderer_has_colour() : g_headless_colour;
}

// ---- MS-DOS console output ----

void dos_con_out(uint8_t ch) {
  machine_service_work();
  ansi_put(ch);
}

// ---- The model ----

const ScreenCell& console_cell(int col, int row) {
  static const ScreenCell kOutside{};
  if (col < 1 || col > kScreenCols || row < 1 || row > kScreenRows) return kOutside;
  return screen_at(col, row);
}

ScreenWindow console_window() {
  return screen().window;
}
int console_cursor_col() {
  return screen().col;
}
int console_cursor_row() {
  return screen().row;
}
uint8_t console_ansi_attr() {
  return ansi_attr();
}
uint64_t console_beep_count() {
  return screen().beeps;
}

std::string console_row_utf8(int row) {
  std::string line;
  if (row < 1 || row > kScreenRows) return line;
  for (int col = 1; col <= kScreenCols; ++col)
    append_utf8(line, cp437_to_unicode(screen_at(col, row).ch));
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

std::string console_screen_utf8() {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    text += console_row_utf8(row);
    text += '\n';
  }
  return text;
}

// ---- Test hooks ----

void console_reset_headless() {
  std::string error;
  console_start(ConsoleMode::None, "", error);
  g_headless_colour = true;
}

void console_set_headless_colour(bool colour) {
  g_headless_colour = colour;
}

void console_feed_terminal_input(std::string_view bytes) {
  keyboard_feed(bytes, clock_mono_us());
  machine_schedule(&g.look, 0);
}

void console_push_key_codes(std::string_view codes) {
  keyboard_push_codes(codes);
}
