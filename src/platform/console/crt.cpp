// The language run time's console unit: window, cursor, TextAttr and direct output.
#include <cstdint>
#include <string_view>

#include "platform/console/console.h"
#include "platform/console/headless_report.h"
#include "platform/console/screen.h"
#include "platform/machine/machine.h"

namespace {

int window_width() {
  return screen().window.right - screen().window.left + 1;
}
int window_height() {
  return screen().window.bottom - screen().window.top + 1;
}

// DOS output may leave the shared cursor outside the window (on a status line below it, say);
// direct output never writes there, so it first brings the cursor back inside.
void clamp_cursor_into_window() {
  const Screen& s = screen();
  const ScreenWindow& w = s.window;
  int col = s.col < w.left ? w.left : (s.col > w.right ? w.right : s.col);
  int row = s.row < w.top ? w.top : (s.row > w.bottom ? w.bottom : s.row);
  screen_set_cursor(col, row);
}

void window_line_feed() {
  Screen& s = screen();
  const ScreenWindow& w = s.window;
  if (s.row < w.bottom) {
    screen_set_cursor(s.col, s.row + 1);
  } else {
    screen_scroll_up(w.left, w.top, w.right, w.bottom, s.crt_attr);
  }
}

void crt_put(uint8_t ch) {
  Screen& s = screen();
  const ScreenWindow& w = s.window;
  switch (ch) {
    case '\r':
      screen_set_cursor(w.left, s.row);
      break;
    case '\n':
      report_line_end();
      window_line_feed();
      break;
    case '\b':
      if (s.col > w.left) screen_set_cursor(s.col - 1, s.row);
      break;
    case 7:
      screen_beep();
      break;
    default:
      // A one-row window is the status line, which is not a message.
      if (w.top != w.bottom) report_glyph(ch);
      screen_put(s.col, s.row, ch, s.crt_attr);
      if (s.col < w.right) {
        screen_set_cursor(s.col + 1, s.row);
      } else {
        screen_set_cursor(w.left, s.row);
        window_line_feed();
      }
  }
}

// Every operation is a platform call: a look, or work where it changes the screen or its
// settings, so that a drawing program is never taken for a spinning one.
void platform_call() {
  machine_service();
}
void platform_work() {
  machine_service_work();
}

}  // namespace

void crt_window(int left, int top, int right, int bottom) {
  platform_work();
  if (left < 1 || top < 1 || right > kScreenCols || bottom > kScreenRows || left > right ||
      top > bottom)
    return;
  screen().window = ScreenWindow{left, top, right, bottom};
  screen_set_cursor(left, top);
}

void crt_clr_scr() {
  platform_work();
  Screen& s = screen();
  const ScreenWindow& w = s.window;
  screen_fill(w.left, w.top, w.right, w.bottom, s.crt_attr);
  screen_set_cursor(w.left, w.top);
}

int crt_where_x() {
  platform_call();
  return screen().col - screen().window.left + 1;
}

int crt_where_y() {
  platform_call();
  return screen().row - screen().window.top + 1;
}

void crt_goto_xy(int x, int y) {
  platform_work();
  if (x < 1 || y < 1 || x > window_width() || y > window_height()) return;
  screen_set_cursor(screen().window.left + x - 1, screen().window.top + y - 1);
}

void crt_text_color(uint8_t colour) {
  platform_work();
  uint8_t& attr = screen().crt_attr;
  attr = uint8_t((attr & 0x70) | (colour & 0x0F) | (colour > 15 ? 0x80 : 0));
}

void crt_text_background(uint8_t colour) {
  platform_work();
  uint8_t& attr = screen().crt_attr;
  attr = uint8_t((attr & 0x8F) | ((colour & 7) << 4));
}

void crt_high_video() {
  platform_work();
  screen().crt_attr |= 0x08;
}

void crt_norm_video() {
  platform_work();
  screen().crt_attr = kStartAttr;
}

uint8_t crt_text_attr() {
  platform_call();
  return screen().crt_attr;
}

void crt_set_text_attr(uint8_t attr) {
  platform_work();
  screen().crt_attr = attr;
}

void crt_write(std::string_view text) {
  platform_work();
  clamp_cursor_into_window();
  for (char c : text) crt_put(uint8_t(c));
}

void crt_writeln(std::string_view text) {
  platform_work();
  clamp_cursor_into_window();
  for (char c : text) crt_put(uint8_t(c));
  crt_put('\r');
  crt_put('\n');
}

// The terminal is in raw mode, so Ctrl-C and Ctrl-Break reach the program as the key 3 and
// never as a signal; the setting is kept for crt_check_break() only.
void crt_set_check_break(bool on) {
  platform_work();
  screen().check_break = on;
}

bool crt_check_break() {
  return screen().check_break;
}
