// Fuzzes console character output through ANSI.SYS, mixed with direct output in a window.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console/console.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

// The first byte picks the Crt window (a status line or the whole screen) and whether a byte
// 0xFF switches between DOS output and direct output; the rest is written.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  console_reset_headless();
  if (size == 0) return 0;
  if (data[0] & 1) crt_window(1, 1, 80, 24);
  bool switches = data[0] & 2;
  bool direct = false;
  for (size_t i = 1; i < size; ++i) {
    if (switches && data[i] == 0xFF) {
      direct = !direct;
    } else if (direct) {
      crt_write(std::string_view(reinterpret_cast<const char*>(data + i), 1));
    } else {
      dos_con_out(data[i]);
    }
  }
  check(console_cursor_col() >= 1 && console_cursor_col() <= kScreenCols);
  check(console_cursor_row() >= 1 && console_cursor_row() <= kScreenRows);
  check(console_screen_utf8().size() >= size_t(kScreenRows));
  // Nothing written to the screen may ever reach the keyboard.
  check(!crt_key_pressed());
  return 0;
}
