// Draws the screen model on the controlling terminal with ncurses.
#pragma once

#include <string>

#include "platform/console/key_decoder.h"

enum class RendererOpen { Done, NoTerminal, Unusable };
// Takes over the controlling terminal. When there is none or its type cannot be used, says why
// in reason and changes nothing.
RendererOpen renderer_open(std::string& reason);
// Puts the terminal back exactly as it was found (modes, locale, signal dispositions).
void renderer_close();
bool renderer_active();
// A descriptor of the terminal of its own, non-blocking, for reading keys; -1 when closed.
int renderer_key_fd();
bool renderer_has_colour();
// How this terminal's keys are to be read.
KeyDecoderOptions renderer_key_options();
// True when the model changed since it was last drawn, or the terminal's size did.
bool renderer_dirty();
// Hands the terminal what it will take now of the frames drawn; never blocks.
void renderer_pump();
// Drawn output is still waiting for the terminal: the next frame waits too.
bool renderer_pending();
// Looks at the terminal's size (an ioctl; not for every call).
void renderer_check_size();
// Readable when the terminal was resized (-1 when not drawing); renderer_resized() empties it
// and looks at the size.
int renderer_resize_fd();
void renderer_resized();
// Draws the cells that changed, places the cursor and rings a bell that is due. A terminal
// narrower than the screen is told so on its last line until it grows; one with fewer rows
// shows the status line (row 25) on its last and the rows above it down to the cursor's,
// dropping rows from the top, under a first line that says which rows are not shown.
void renderer_draw();

// How a terminal of fewer rows than the screen shows it: screen rows top to bottom (1-based)
// under the marker line (terminal row 0), then row 25 on terminal row status_row. top is 0
// when nothing is cut.
struct RowCut {
  int top = 0, bottom = 0;
  int status_row = 0;
  bool marker = false;
};
RowCut renderer_row_cut(int lines, int cursor_row);
// A line shown under the screen when the terminal has room for it (empty: none).
void renderer_set_caption(const std::string& caption);
