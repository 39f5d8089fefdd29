// The screen model's state and the primitives that the Crt unit, ANSI.SYS and the renderer share.
#pragma once

#include <cstdint>

#include "platform/console/screen_cell.h"

struct Screen {
  ScreenCell cells[kScreenRows][kScreenCols];
  ScreenWindow window;
  int col = 1, row = 1;     // the one hardware cursor, screen coordinates
  uint8_t crt_attr = 0x07;  // the Crt unit's TextAttr
  uint64_t beeps = 0;
  bool check_break = true;  // the run time's default until the program turns it off
  uint64_t generation = 0;  // moves on every change the renderer must show
};

// The attribute found at start-up, which NormVideo brings back.
constexpr uint8_t kStartAttr = 0x07;

Screen& screen();
void screen_reset();

inline ScreenCell& screen_at(int col, int row) {
  return screen().cells[row - 1][col - 1];
}
void screen_put(int col, int row, uint8_t ch, uint8_t attr);
// Blanks in attr over the rectangle, inclusive, screen coordinates.
void screen_fill(int left, int top, int right, int bottom, uint8_t attr);
// Moves the rectangle's rows up by one; its bottom row becomes blanks in attr.
void screen_scroll_up(int left, int top, int right, int bottom, uint8_t attr);
void screen_set_cursor(int col, int row);
void screen_beep();
