// Draws the screen model on the controlling terminal with ncurses.
#pragma once

#include <string>

#include "platform/console/key_decoder.h"

// Takes over the controlling terminal. Returns false with the reason when there is none or
// its type cannot be used; nothing is changed then.
bool renderer_open(std::string& reason);
// Puts the terminal back exactly as it was found (modes, locale, signal dispositions).
void renderer_close();
bool renderer_active();
// A descriptor of the terminal of its own, non-blocking, for reading keys; -1 when closed.
int renderer_key_fd();
bool renderer_has_colour();
// How this terminal's keys are to be read.
KeyDecoderOptions renderer_key_options();
// True when the model changed since it was last drawn.
bool renderer_dirty();
// Draws the cells that changed, places the cursor and rings a bell that is due.
void renderer_draw();
