// The keyboard buffer: PC key codes from the terminal's bytes or pushed by tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console/key_decoder.h"

// Empties the buffer and the decoder; reading from a terminal stops (the descriptor is not
// closed: its owner closes it).
void keyboard_reset(const KeyDecoderOptions& options);
// Reads keys from fd (non-blocking) from now on, or from nothing with -1.
void keyboard_attach(int fd);
int keyboard_fd();

// Terminal bytes that arrived at now_us.
void keyboard_feed(std::string_view bytes, uint64_t now_us);
// Key codes as they are (an extended key is 0 and its scan code; a 0 without one is dropped).
void keyboard_push_codes(std::string_view codes);
// Reads what the terminal has (not on every call: see look_pace.h) and gives up an unfinished
// escape sequence once its time is over.
void keyboard_service(uint64_t now_us);
// The machine's wait found the terminal readable: the next service reads it.
void keyboard_fd_ready();
// When the unfinished escape sequence times out, or kNever.
uint64_t keyboard_next_event_us();

bool keyboard_has_key();
// How many codes wait in the buffer.
size_t keyboard_pending();
// A source exists that can still deliver a key (a terminal, or a sequence waiting out its time).
bool keyboard_can_deliver();
uint8_t keyboard_take();
