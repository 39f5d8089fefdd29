// The ANSI.SYS interpreter: teletype output on the whole screen and the display sequences.
#include "platform/console/ansi.h"

#include <algorithm>

#include "platform/console/headless_report.h"
#include "platform/console/screen.h"

namespace {

// Bounds that keep a broken or hostile sequence from growing without end.
constexpr int kMaxParams = 16;
constexpr int kMaxSequenceBytes = 128;
constexpr int kMaxParamValue = 9999;
constexpr int kEmpty = -1;   // a parameter left out
constexpr int kString = -2;  // a quoted string (key reassignment)

// ANSI colour order (black red green yellow blue magenta cyan white) as PC colour numbers.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

enum class State { Text, Escape, Csi, CsiString };

struct Ansi {
  State state = State::Text;
  int params[kMaxParams] = {};
  int count = 0;
  int length = 0;
  bool private_marker = false;
  bool intermediate = false;
  uint8_t fg = 7, bg = 0;
  bool bright = false, blink = false, reverse = false, conceal = false;
  int saved_col = 1, saved_row = 1;
};

Ansi g;

void line_feed() {
  Screen& s = screen();
  if (s.row < kScreenRows)
    screen_set_cursor(s.col, s.row + 1);
  else
    screen_scroll_up(1, 1, kScreenCols, kScreenRows, ansi_attr());
}

void put_glyph(uint8_t ch) {
  Screen& s = screen();
  report_glyph(ch);
  screen_put(s.col, s.row, ch, ansi_attr());
  if (s.col < kScreenCols) {
    screen_set_cursor(s.col + 1, s.row);
  } else {
    screen_set_cursor(1, s.row);
    line_feed();
  }
}

void put_text(uint8_t ch) {
  Screen& s = screen();
  switch (ch) {
    case '\r':
      screen_set_cursor(1, s.row);
      break;
    case '\n':
      report_line_end();
      line_feed();
      break;
    case '\b':
      if (s.col > 1) screen_set_cursor(s.col - 1, s.row);
      break;
    case 7:
      screen_beep();
      break;
    case '\t':
      // DOS expands a tab into blanks up to the next multiple of eight.
      do put_glyph(' ');
      while ((s.col - 1) % 8 != 0);
      break;
    case 27:
      g.state = State::Escape;
      break;
    default:
      put_glyph(ch);
  }
}

int param(int i, int fallback) {
  if (i >= g.count || g.params[i] <= 0) return fallback;
  return g.params[i];
}

void sgr_reset() {
  g.fg = 7;
  g.bg = 0;
  g.bright = g.blink = g.reverse = g.conceal = false;
}

void sgr_one(int p) {
  if (p == 0)
    sgr_reset();
  else if (p == 1)
    g.bright = true;
  else if (p == 5)
    g.blink = true;
  else if (p == 7)
    g.reverse = true;
  else if (p == 8)
    g.conceal = true;
  else if (p >= 30 && p <= 37)
    g.fg = kAnsiToPc[p - 30];
  else if (p >= 40 && p <= 47)
    g.bg = kAnsiToPc[p - 40];
}

// A parameter left out of a list is skipped, not read as 0, as ANSI.SYS does: "ESC[5;m" adds
// blink to the colour set just before. Only "ESC[m" on its own resets.
void sgr() {
  if (g.count == 1 && g.params[0] == kEmpty) {
    sgr_reset();
    return;
  }
  for (int i = 0; i < g.count; ++i)
    if (g.params[i] >= 0) sgr_one(g.params[i]);
}

void erase_display() {
  const Screen& s = screen();
  uint8_t attr = ansi_attr();
  int mode = g.params[0] > 0 ? g.params[0] : 0;
  if (mode == 0) {
    screen_fill(s.col, s.row, kScreenCols, s.row, attr);
    if (s.row < kScreenRows) screen_fill(1, s.row + 1, kScreenCols, kScreenRows, attr);
  } else if (mode == 1) {
    if (s.row > 1) screen_fill(1, 1, kScreenCols, s.row - 1, attr);
    screen_fill(1, s.row, s.col, s.row, attr);
  } else if (mode == 2) {
    screen_fill(1, 1, kScreenCols, kScreenRows, attr);
    screen_set_cursor(1, 1);
  }
}

void erase_line() {
  const Screen& s = screen();
  uint8_t attr = ansi_attr();
  int mode = g.params[0] > 0 ? g.params[0] : 0;
  if (mode == 0)
    screen_fill(s.col, s.row, kScreenCols, s.row, attr);
  else if (mode == 1)
    screen_fill(1, s.row, s.col, s.row, attr);
  else if (mode == 2)
    screen_fill(1, s.row, kScreenCols, s.row, attr);
}

void move_cursor(int col, int row) {
  screen_set_cursor(std::clamp(col, 1, kScreenCols), std::clamp(row, 1, kScreenRows));
}

// Display sequences only. Key reassignment (p), status reports (n) and modes (h, l) are
// swallowed: nothing written to the screen may ever type on the keyboard.
void dispatch(uint8_t final) {
  if (g.private_marker || g.intermediate) return;
  const Screen& s = screen();
  switch (final) {
    case 'm':
      sgr();
      break;
    case 'H':
    case 'f':
      move_cursor(param(1, 1), param(0, 1));
      break;
    case 'A':
      move_cursor(s.col, s.row - param(0, 1));
      break;
    case 'B':
      move_cursor(s.col, s.row + param(0, 1));
      break;
    case 'C':
      move_cursor(s.col + param(0, 1), s.row);
      break;
    case 'D':
      move_cursor(s.col - param(0, 1), s.row);
      break;
    case 'J':
      erase_display();
      break;
    case 'K':
      erase_line();
      break;
    case 's':
      g.saved_col = s.col;
      g.saved_row = s.row;
      break;
    case 'u':
      move_cursor(g.saved_col, g.saved_row);
      break;
    default:
      break;
  }
}

void begin_sequence() {
  g.state = State::Csi;
  g.count = 1;
  g.params[0] = kEmpty;
  g.length = 0;
  g.private_marker = g.intermediate = false;
}

void next_param() {
  if (g.count < kMaxParams) g.params[g.count] = kEmpty;
  ++g.count;
}

// Parameters past the bound are read and dropped.
int* current_param() {
  return g.count <= kMaxParams ? &g.params[g.count - 1] : nullptr;
}

void csi_byte(uint8_t ch) {
  if (ch >= '0' && ch <= '9') {
    int* p = current_param();
    if (p && *p != kString) *p = std::min((*p < 0 ? 0 : *p) * 10 + (ch - '0'), kMaxParamValue);
  } else if (ch == ';') {
    next_param();
  } else if (ch == '"') {
    g.state = State::CsiString;
  } else if (ch >= 0x3C && ch <= 0x3F) {
    g.private_marker = true;
  } else if (ch >= 0x20 && ch <= 0x2F) {
    g.intermediate = true;
  } else if (ch >= 0x40 && ch <= 0x7E) {
    g.count = std::min(g.count, kMaxParams);
    g.state = State::Text;
    dispatch(ch);
  } else {
    // Not part of any sequence: the sequence is dropped and the byte is output as usual.
    g.state = State::Text;
    put_text(ch);
  }
}

void string_byte(uint8_t ch) {
  if (ch != '"') return;
  if (int* p = current_param()) *p = kString;
  g.state = State::Csi;
}

// Overlong sequences are abandoned; the bytes after them are output as text.
bool sequence_too_long() {
  if (++g.length <= kMaxSequenceBytes) return false;
  g.state = State::Text;
  return true;
}

}  // namespace

void ansi_reset() {
  g = Ansi{};
}

uint8_t ansi_attr() {
  uint8_t fg = g.fg, bg = g.bg;
  if (g.reverse) std::swap(fg, bg);
  uint8_t fore = uint8_t(fg | (g.bright ? 0x08 : 0));
  if (g.conceal) fore = bg;
  return uint8_t((g.blink ? 0x80 : 0) | (bg << 4) | fore);
}

void ansi_put(uint8_t ch) {
  switch (g.state) {
    case State::Text:
      put_text(ch);
      break;
    case State::Escape:
      if (ch == '[') {
        begin_sequence();
      } else {
        g.state = State::Text;
        put_text(ch);
      }
      break;
    case State::Csi:
      if (!sequence_too_long()) csi_byte(ch);
      break;
    case State::CsiString:
      if (!sequence_too_long()) string_byte(ch);
      break;
  }
}
