// The 80 x 25 cell array, the window, the shared cursor and the change counter.
#include "platform/console/screen.h"

#include <cstring>

namespace {

Screen g_screen;

}  // namespace

Screen& screen() {
  return g_screen;
}

void screen_reset() {
  uint64_t generation = g_screen.generation;
  g_screen = Screen{};
  g_screen.generation = generation + 1;
}

void screen_put(int col, int row, uint8_t ch, uint8_t attr) {
  ScreenCell& cell = screen_at(col, row);
  cell.ch = ch;
  cell.attr = attr;
  ++g_screen.generation;
}

void screen_fill(int left, int top, int right, int bottom, uint8_t attr) {
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col) screen_at(col, row) = ScreenCell{' ', attr};
  ++g_screen.generation;
}

void screen_scroll_up(int left, int top, int right, int bottom, uint8_t attr) {
  // Row by row in blocks: a line feed at the foot of the screen does this for every line.
  int width = right - left + 1;
  for (int row = top; row < bottom; ++row)
    std::memmove(&screen_at(left, row), &screen_at(left, row + 1),
                 size_t(width) * sizeof(ScreenCell));
  screen_fill(left, bottom, right, bottom, attr);
}

void screen_set_cursor(int col, int row) {
  if (g_screen.col == col && g_screen.row == row) return;
  g_screen.col = col;
  g_screen.row = row;
  ++g_screen.generation;
}

void screen_beep() {
  ++g_screen.beeps;
  ++g_screen.generation;
}
