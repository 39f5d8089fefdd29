// The 80 x 25 text screen's size, its cells and the window, in 1-based screen coordinates.
#pragma once

#include <cstdint>

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

struct ScreenCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

struct ScreenWindow {
  int left = 1, top = 1, right = kScreenCols, bottom = kScreenRows;
};
