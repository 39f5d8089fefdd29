// The local console as the program sees it: the 80 x 25 text screen (window, cursor,
// attribute), console character output through ANSI.SYS, the keyboard as PC key codes, the
// delay, the colour display test and Ctrl-Break. Positions are 1-based.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/config/config.h"
#include "platform/console/headless_report.h"
#include "platform/console/screen_cell.h"

// ---- Start and stop (platform start-up and exit only) ----
// Sets up the screen model and, for tty or auto, the renderer and keyboard on the controlling
// terminal. Returns false with one line in error when the mode cannot be had (tty without one).
bool console_start(ConsoleMode mode, const std::string& dump_path, std::string& error);
// Offers the screen and keyboard to viewers on a Unix socket at path as well (after
// console_start; console_stop removes it). Returns false with one line in error.
bool console_offer_view(const std::string& path, std::string& error);
// Restores the terminal exactly as found, and writes the dump file for dump mode. Safe to call
// more than once and from any exit path.
void console_stop();

// ---- What an undrawn console tells the sysop: platform/console/headless_report.h ----
// Called once, at the program's first keyboard test (null: nothing).
void console_set_first_key_test_hook(void (*hook)());

// ---- Direct screen operations (the language run time's console unit) ----
void crt_window(int left, int top, int right, int bottom);  // invalid windows are ignored
void crt_clr_scr();
int crt_where_x();  // within the window
int crt_where_y();
void crt_goto_xy(int x, int y);            // outside the window: ignored
void crt_text_color(uint8_t colour);       // low 4 bits the foreground; above 15 also blink
void crt_text_background(uint8_t colour);  // 0 to 7; foreground and blink kept
void crt_high_video();                     // bright bit on
void crt_norm_video();                     // the attribute found at start
uint8_t crt_text_attr();
void crt_set_text_attr(uint8_t attr);
// Direct output at the cursor in the current attribute, inside the window, scrolling it.
// CR, LF, backspace and bell are acted on; everything else is shown as its CP437 glyph.
void crt_write(std::string_view text);
void crt_writeln(std::string_view text = {});
// The terminal is raw, so Ctrl-C and Ctrl-Break always arrive as the key 3, never as a signal.
void crt_set_check_break(bool on);
bool crt_check_break();
bool crt_colour_display();  // graphics-capable adapter

// ---- Keyboard and time ----
bool crt_key_pressed();  // never waits
// Extended keys: 0, then the scan code on the next read. Waits while a terminal can still
// deliver a key; headless with nothing typed it gives 0 at once.
uint8_t crt_read_key();
void crt_delay(unsigned ms);

// ---- MS-DOS console character output (INT 21h function 02h) ----
// Goes through the ANSI.SYS interpreter, which works on the whole screen with its own
// attribute and acts on display sequences only.
void dos_con_out(uint8_t ch);

// ---- The model, for the renderer, the dump and tests (its cells: platform/console/screen_cell.h)
// ----
const ScreenCell& console_cell(int col, int row);  // 1-based screen coordinates
ScreenWindow console_window();
int console_cursor_col();  // 1-based screen coordinates
int console_cursor_row();
uint8_t console_ansi_attr();    // ANSI.SYS's current attribute
uint64_t console_beep_count();  // bells written so far
// Row `row` as UTF-8, trailing blanks removed.
std::string console_row_utf8(int row);
// The whole screen as UTF-8 text, one line per row, trailing blanks removed.
std::string console_screen_utf8();

// Tests: a headless console with a clean screen (console_start in mode none: the machine
// device is registered again, so call it after machine_reset); keys typed as terminal input
// bytes (arriving now on the machine clock) or as ready PC key codes.
void console_reset_headless();
// What the colour display test answers without a terminal (yes, unless a test says no).
void console_set_headless_colour(bool colour);
void console_feed_terminal_input(std::string_view bytes);
void console_push_key_codes(std::string_view codes);
