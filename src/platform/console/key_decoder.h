// Terminal input bytes to PC key codes: a pure state machine over the terminal's own key
// sequences and a built-in table of common ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/unicode/utf8_decoder.h"

// One key the terminal describes: its sequence (ESC included) and the PC scan code it gives.
struct KeyBinding {
  std::string bytes;
  uint8_t scan;
};

struct KeyDecoderOptions {
  // UTF-8 characters arrive as one CP437 key (none when the set has no such glyph).
  bool utf8 = true;
  // The running terminal's keys, read from its description; they come before the built-in table.
  std::vector<KeyBinding> terminal_keys;
};

struct KeyDecoder {
  enum class State : uint8_t { Ground, Escape, Csi, CsiLinux, Ss3, Utf8 };
  KeyDecoderOptions options;
  State state = State::Ground;
  std::string seq;  // the bytes of the unfinished sequence, ESC included
  bool overlong = false;
  Utf8Decoder utf8;
};

// Feeds one byte; appends the PC key codes it completes to out (an extended key is 0 and its
// scan code, and a 0 never comes alone: NUL is the PC's Ctrl+2, 0 3). ESC and a printable key
// is that key with Alt. A complete escape sequence that names no key is consumed and gives
// nothing.
void key_decoder_feed(KeyDecoder& d, uint8_t byte, std::string& out);
// True while bytes wait for the rest of a sequence.
bool key_decoder_pending(const KeyDecoder& d);
// Nothing more came in time: a lone ESC is the key 27, ESC and one key is Alt and that key, a
// longer unfinished escape sequence is taken as typed, an unfinished UTF-8 character is dropped.
void key_decoder_flush(KeyDecoder& d, std::string& out);
// The PC scan code of a complete escape sequence (ESC included), or 0 when it has none.
uint8_t key_decoder_lookup(const std::string& seq, const KeyDecoderOptions& options);
// The PC scan code of Alt and a key (letters of either case, digits, '-' and '='), or 0.
uint8_t key_alt_scan(uint8_t key);
