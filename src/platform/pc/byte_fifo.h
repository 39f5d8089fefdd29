// A fixed-size byte queue: the UART's FIFOs (and its one-byte holding registers).
#pragma once

#include <cstdint>

template <int N>
struct ByteFifo {
  uint8_t data[N] = {};
  int head = 0;
  int count = 0;

  bool empty() const { return count == 0; }
  void clear() { head = count = 0; }
  void push(uint8_t b) {
    data[(head + count) % N] = b;
    ++count;
  }
  uint8_t pop() {
    uint8_t b = data[head];
    head = (head + 1) % N;
    --count;
    return b;
  }
  // Replaces the newest byte (the 8250's holding register overwritten in place).
  void replace_last(uint8_t b) { data[(head + count - 1) % N] = b; }
};
